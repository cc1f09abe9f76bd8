#include "twp/mainwin/ui/widget_prompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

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

QMessageBox::StandardButton buttonFor(tw::Answer a)
{
    switch (a) {
    case tw::Answer::Ok: return QMessageBox::Ok;
    case tw::Answer::Cancel: return QMessageBox::Cancel;
    case tw::Answer::Yes: return QMessageBox::Yes;
    case tw::Answer::No: return QMessageBox::No;
    case tw::Answer::Retry: return QMessageBox::Retry;
    case tw::Answer::Abort: return QMessageBox::Abort;
    case tw::Answer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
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

// A text of tab-separated columns (the shortcut lists) as a table, so that the columns line up in
// whatever font the box has; other texts as they are.
QString laid_out(const QString& text)
{
    if (!text.contains(QLatin1Char('\t')))
        return text;
    static const QRegularExpression tabs(QStringLiteral("\t+"));
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts)) {
        html += QStringLiteral("<tr>");
        const QStringList cells = line.split(tabs);
        for (qsizetype i = 0; i < cells.size(); ++i)
            html += QStringLiteral("<td style=\"padding-right: %1px; white-space: pre\">%2</td>")
                        .arg(i + 1 < cells.size() ? 24 : 0)
                        .arg(cells[i].toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

}  // namespace

tw::Answer WidgetPrompter::ask(const tw::PromptRequest& r)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return tw::StderrPrompter().ask(r);
    QMessageBox box(iconFor(r.icon), r.title.isEmpty() ? QStringLiteral("Tidewell Pro") : r.title, laid_out(r.text),
                    buttonsFor(r.buttons), QApplication::activeWindow());
    if (r.text.contains(QLatin1Char('\t')))
        box.setTextFormat(Qt::RichText);
    if (r.default_answer)
        box.setDefaultButton(buttonFor(*r.default_answer));
    // The control that was asking gets the focus back, so that the keyboard goes on where it was
    // and a screen reader tells where the user is, also when the box made another window active.
    const QPointer<QWidget> asking = QApplication::focusWidget();
    const int b = box.exec();
    QWidget* modal = QApplication::activeModalWidget();
    if (asking && asking->isVisible() && asking->isEnabled() && (!modal || modal == asking->window())) {
        asking->activateWindow();
        asking->setFocus(Qt::OtherFocusReason);
    }
    // A box closed from its title bar answers like its Cancel (or its only button).
    if (b == 0 || b == QMessageBox::Escape)
        return r.buttons == tw::Buttons::Ok ? tw::Answer::Ok : tw::Answer::Cancel;
    return answerFor(b);
}

}  // namespace mainwin
