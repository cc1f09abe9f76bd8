/*
 * Turns a prompt request into a modal QMessageBox and the button that closed it back into the
 * program's own answer. The request's buttons and icon are translated on the way in, and the
 * button code on the way out. Once install_widget_prompter() has run, requests reach ask() through
 * the tw::Prompter interface.
 */
#include "twp/core/widget_prompter.h"

#include "twp/core/window_procs.h"

#include <QMessageBox>
#include <QPushButton>

namespace TWNet {

namespace {

QMessageBox::StandardButtons buttons_for(tw::Buttons b)
{
    switch (b) {
    case tw::Buttons::Ok: return QMessageBox::Ok;
    case tw::Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case tw::Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case tw::Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case tw::Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case tw::Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon icon_for(tw::Icon i)
{
    switch (i) {
    case tw::Icon::None: return QMessageBox::NoIcon;
    case tw::Icon::Information: return QMessageBox::Information;
    case tw::Icon::Warning: return QMessageBox::Warning;
    case tw::Icon::Critical: return QMessageBox::Critical;
    case tw::Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The button code alone decides the answer; `asked` counts only when no case matches. Then a
// Yes/No question gives No, since its caller offered no Cancel, and the other sets give Cancel.
tw::Answer answer_for(int button, tw::Buttons asked)
{
    switch (button) {
    case QMessageBox::Ok: return tw::Answer::Ok;
    case QMessageBox::Cancel: return tw::Answer::Cancel;
    case QMessageBox::Yes: return tw::Answer::Yes;
    case QMessageBox::No: return tw::Answer::No;
    case QMessageBox::Retry: return tw::Answer::Retry;
    case QMessageBox::Abort: return tw::Answer::Abort;
    case QMessageBox::Ignore: return tw::Answer::Ignore;
    default:
        // Closed without a button (Escape on a box without Cancel): its last choice.
        return asked == tw::Buttons::YesNo ? tw::Answer::No : tw::Answer::Cancel;
    }
}

}  // namespace

tw::Answer WidgetPrompter::ask(const tw::PromptRequest& r)
{
    QMessageBox box(icon_for(r.icon), r.title, r.text, buttons_for(r.buttons), main_window());
    if (!main_window())
        center_on_screen(&box);
    // exec() runs its own event loop, so timers and other events are still handled before ask()
    // returns.
    return answer_for(box.exec(), r.buttons);
}

void install_widget_prompter()
{
    // Static, because the prompter registered below must outlive this call; calling again
    // registers the same object.
    static WidgetPrompter prompter;
    tw::setPrompter(&prompter);
}

}  // namespace TWNet
