#pragma once
// The main program's message boxes: a modal box over the main window (or on its own before the
// main window exists) with the title, text, buttons and icon asked for.
#include "platform/seams/prompt.h"

namespace TWNet {

class WidgetPrompter : public tw::Prompter {
public:
    tw::Answer ask(const tw::PromptRequest& r) override;
};

// Makes a WidgetPrompter the program's prompter.
void install_widget_prompter();

}  // namespace TWNet
