/*
 * Loads recipients, groups or carriers from the database into a multiple-choice list and reads the
 * user's picks back into the report options. fill() puts "(ALL)" in row 0 and keeps the key of
 * each later entry beside its visible text; read_into depends on that order, so row 0 must stay
 * first.
 */
#include "twp/reports/ui/pick_list.h"

#include "platform/db/database.h"
#include "platform/seams/wait.h"

namespace reports {

PickList::PickList(QWidget* parent) : QListWidget(parent) { setSelectionMode(QAbstractItemView::MultiSelection); }

void PickList::fill(platform::db::Database& db, Source source)
{
    clear();
    QString sql;
    switch (source) {
    case Source::MarkedRecipients:
        sql = QStringLiteral("select tw_name, tw_full_name, tw_group, tw_ad_hoc from tw_recipients");
        break;
    case Source::Recipients:
        sql = QStringLiteral("select tw_name, tw_full_name from tw_recipients where (tw_group = false)");
        break;
    case Source::Groups:
        sql = QStringLiteral("select tw_name, tw_full_name from tw_recipients where (tw_group = true)");
        break;
    case Source::Carriers: sql = QStringLiteral("select tw_name from tw_carriers"); break;
    }
    // The cursor holds a read open on the shared connection: events run only once it is done.
    platform::db::Cursor c = db.cursor(sql);
    for (; !c.eof(); c.moveNext()) {
        const QString key = c.text(QStringLiteral("tw_name"));
        // The carriers query selects no tw_full_name, so the key doubles as the text.
        QString text = source == Source::Carriers ? key : c.text(QStringLiteral("tw_full_name"));
        if (source == Source::MarkedRecipients) {
            // Group wins over ad hoc: a row flagged as both gets "(G)" alone.
            if (c.flag(QStringLiteral("tw_group")))
                text.prepend(QStringLiteral("(G)"));
            else if (c.flag(QStringLiteral("tw_ad_hoc")))
                text.prepend(QStringLiteral("(A)"));
        }
        auto* item = new QListWidgetItem(text, this);
        item->setData(Qt::UserRole, key);
    }
    platform::do_events();
    auto* all = new QListWidgetItem(QStringLiteral("(ALL)"));
    insertItem(0, all);
    all->setSelected(true);
    // NoUpdate moves the keyboard position without touching the selection just made.
    setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

void PickList::read_into(ReportOptions& opt) const
{
    opt.entries.clear();
    // An empty list gives false. Single picks are recorded even when "(ALL)" is selected, with
    // their own flags.
    opt.all = count() > 0 && item(0)->isSelected();
    for (int i = 1; i < count(); ++i) {
        const QListWidgetItem* it = item(i);
        opt.entries.push_back({it->text(), it->data(Qt::UserRole).toString(), it->isSelected()});
    }
}

}  // namespace reports
