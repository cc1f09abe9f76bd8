#pragma once
// Message boxes of the main program: tw::msgbox shows a real modal box over the active window.
#include "platform/seams/prompt.h"

namespace mainwin {

class WidgetPrompter : public tw::Prompter {
public:
    tw::Answer ask(const tw::PromptRequest& r) override;
};

}  // namespace mainwin
