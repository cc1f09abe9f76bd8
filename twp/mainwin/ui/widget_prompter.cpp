#include "twp/mainwin/ui/widget_prompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

namespace mainwin {

namespace {

QMessageBox::StandardButtons buttonsFor(platform::Buttons b)
{
    switch (b) {
    case platform::Buttons::Ok: return QMessageBox::Ok;
    case platform::Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case platform::Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case platform::Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case platform::Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case platform::Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon iconFor(platform::Icon i)
{
    switch (i) {
    case platform::Icon::None: return QMessageBox::NoIcon;
    case platform::Icon::Information: return QMessageBox::Information;
    case platform::Icon::Warning: return QMessageBox::Warning;
    case platform::Icon::Critical: return QMessageBox::Critical;
    case platform::Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton buttonFor(platform::Answer a)
{
    switch (a) {
    case platform::Answer::Ok: return QMessageBox::Ok;
    case platform::Answer::Cancel: return QMessageBox::Cancel;
    case platform::Answer::Yes: return QMessageBox::Yes;
    case platform::Answer::No: return QMessageBox::No;
    case platform::Answer::Retry: return QMessageBox::Retry;
    case platform::Answer::Abort: return QMessageBox::Abort;
    case platform::Answer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

platform::Answer answerFor(int b)
{
    switch (b) {
    case QMessageBox::Cancel: return platform::Answer::Cancel;
    case QMessageBox::Yes: return platform::Answer::Yes;
    case QMessageBox::No: return platform::Answer::No;
    case QMessageBox::Retry: return platform::Answer::Retry;
    case QMessageBox::Abort: return platform::Answer::Abort;
    case QMessageBox::Ignore: return platform::Answer::Ignore;
    default: return platform::Answer::Ok;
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

platform::Answer WidgetPrompter::ask(const platform::PromptRequest& r)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return platform::StderrPrompter().ask(r);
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
        return r.buttons == platform::Buttons::Ok ? platform::Answer::Ok : platform::Answer::Cancel;
    return answerFor(b);
}

}  // namespace mainwin
