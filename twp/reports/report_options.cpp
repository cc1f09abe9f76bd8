/*
 * Works out from the choices of an options dialog which entries a report covers and the text that
 * names them.
 */
#include "twp/reports/report_options.h"

#include <QStringList>

namespace reports {

std::vector<const PickEntry*> ReportOptions::covered() const
{
    // The pointers lead into entries and hold only while that vector is unchanged.
    std::vector<const PickEntry*> out;
    for (const PickEntry& e : entries)
        if (all || e.picked)
            out.push_back(&e);
    return out;
}

QString ReportOptions::picked_text(const QString& allText) const
{
    if (all)
        return allText;
    QStringList texts;
    for (const PickEntry& e : entries)
        if (e.picked)
            texts << e.text;
    return texts.join(QStringLiteral(", "));
}

}  // namespace reports
