#include "twp/mainwin/ui/widget_prompter.h"

#include <QApplication>
#include <QMessageBox>

namespace mainwin {

namespace {

QMessageBox::StandardButtons buttonsFor(tw::Buttons b)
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

QMessageBox::Icon iconFor(tw::Icon i)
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

tw::Answer answerFor(int b)
{
    switch (b) {
    case QMessageBox::Cancel: return tw::Answer::Cancel;
    case QMessageBox::Yes: return tw::Answer::Yes;
    case QMessageBox::No: return tw::Answer::No;
    case QMessageBox::Retry: return tw::Answer::Retry;
    case QMessageBox::Abort: return tw::Answer::Abort;
    case QMessageBox::Ignore: return tw::Answer::Ignore;
    default: return tw::Answer::Ok;
    }
}

}  // namespace

tw::Answer WidgetPrompter::ask(const tw::PromptRequest& r)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return tw::StderrPrompter().ask(r);
    QMessageBox box(iconFor(r.icon), r.title.isEmpty() ? QStringLiteral("Tidewell Pro") : r.title, r.text,
                    buttonsFor(r.buttons), QApplication::activeWindow());
    const int b = box.exec();
    // A box closed from its title bar answers like its Cancel (or its only button).
    if (b == 0 || b == QMessageBox::Escape)
        return r.buttons == tw::Buttons::Ok ? tw::Answer::Ok : tw::Answer::Cancel;
    return answerFor(b);
}

}  // namespace mainwin
