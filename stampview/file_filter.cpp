/*
 * Rewrites a bar-separated dialog filter into Qt's form, taking the parts two at a time, text
 * first and patterns second.
 */
#include "stampview/file_filter.h"

#include <QStringList>

namespace stampview {

QString qt_file_filter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // The bound i + 1 drops a last text that has no patterns after it.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        const QString patterns = parts[i + 1];
        QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : list)
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        // The text usually repeats the patterns in brackets; Qt reads them from there.
        const QString shown = QLatin1Char('(') + patterns + QLatin1Char(')');
        const QString wanted = QLatin1Char('(') + list.join(QLatin1Char(' ')) + QLatin1Char(')');
        // The brackets are compared in their original spelling: "All files (*.*)" with *.* becomes
        // "All files (*)", while a bare "Drivers" with *.sys becomes "Drivers (*.sys)".
        if (text.endsWith(shown))
            text.replace(text.size() - shown.size(), shown.size(), wanted);
        else
            text += QLatin1Char(' ') + wanted;
        entries.append(text);
    }
    return entries.join(QStringLiteral(";;"));
}

}  // namespace stampview
