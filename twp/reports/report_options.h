#pragma once
// What an options dialog hands the report it starts: the report type, the picked entries, the
// period, the detail level, the message filter, the other options and the output.
#include <QDateTime>
#include <QString>
#include <vector>

namespace reports {

// A pick-list entry: the text the list shows ("(G)Sales", "Bob", a carrier's name) and the name
// the reports look it up by (the recipient's short name, the carrier's name).
struct PickEntry {
    QString text;
    QString key;
    bool picked = false;
};

enum class Level { Summary, Details, TotalsOnly };
enum class Filter { All, Good, Bad };

struct ReportOptions {
    int report_type = 0;
    bool all = true;  // "(ALL)" picked
    std::vector<PickEntry> entries;  // the entries below "(ALL)", in list order
    QDateTime start;  // the period, both ends included
    QDateTime end;
    Level level = Level::Summary;
    Filter filter = Filter::All;
    bool zero_values = false;
    bool page_breaks = false;
    bool sub_list = true;  // the directory lists' "Members" / "Recipients"
    bool to_file = false;
    QString path;  // the report text file, as typed

    // The entries a report covers: every one with "(ALL)", else the picked ones, in list order.
    std::vector<const PickEntry*> covered() const;
    // "all recipients" / "all carriers", or the picked entries' texts joined by ", ".
    QString picked_text(const QString& allText) const;
};

}  // namespace reports
