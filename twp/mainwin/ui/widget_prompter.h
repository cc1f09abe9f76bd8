#pragma once
// Message boxes of the main program: platform::msgbox shows a real modal box over the active window.
#include "platform/seams/prompt.h"

namespace mainwin {

class WidgetPrompter : public platform::Prompter {
public:
    platform::Answer ask(const platform::PromptRequest& r) override;
};

}  // namespace mainwin
