#pragma once
// The pick list of the report options dialogs: "(ALL)" first and selected, then one entry per
// recipient or carrier, each carrying the name the reports look it up by. A click toggles an
// entry, so several can be picked from mouse and keyboard alike.
#include "twp/reports/report_options.h"

#include <QListWidget>

namespace platform::db {
class Database;
}

namespace reports {

class PickList : public QListWidget {
    Q_OBJECT
public:
    explicit PickList(QWidget* parent = nullptr);

    // Fills the list from a query whose rows give the entry text and its key.
    enum class Source {
        MarkedRecipients,  // every recipient and group, "(G)" and "(A)" in front of the full name
        Recipients,  // recipients that are not groups, by full name
        Groups,  // groups, by full name
        Carriers,  // carriers by name
    };
    void fill(platform::db::Database& db, Source source);
    // The picks as a report reads them.
    void read_into(ReportOptions& opt) const;
    bool any_selected() const { return !selectedItems().isEmpty(); }
};

}  // namespace reports
