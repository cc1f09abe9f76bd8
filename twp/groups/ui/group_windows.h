#pragma once
// The group list in its three modes (edit, members, delete) and the members window it opens.
#include "twp/core/ui/dialog_frame.h"
#include "twp/groups/group_members.h"

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QTableView;

namespace core {
class TableModel;
struct WindowContext;
}
namespace platform::db {
class Database;
}

namespace groups {

class list_groups : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Edit, Members, Delete };
    list_groups(platform::db::Database& db, Mode mode, QWidget* parent = nullptr);
    explicit list_groups(const core::WindowContext& context);

    QTableView* lstgroups = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnClose = nullptr;
    core::TableModel* model() const { return m_model; }
    Mode mode() const { return m_mode; }

    void act();

protected:
    bool event(QEvent* e) override;
    void done(int r) override;

private:
    void refill();
    // The first selected row from the top; -1 when none is.
    int first_selected() const;

    platform::db::Database& m_db;
    Mode m_mode;
    core::TableModel* m_model = nullptr;
};

class group_maint : public core::DialogFrame {
    Q_OBJECT
public:
    group_maint(platform::db::Database& db, const QString& group, QWidget* parent = nullptr);

    QListWidget* non_list = nullptr;
    QListWidget* member_list = nullptr;
    QPushButton* Command3 = nullptr;  // Apply
    QPushButton* btnClose = nullptr;

    // The entries a list shows, in order.
    std::vector<DirectoryEntry> entries(const QListWidget* list) const;
    // Moves the list's selected entry to the other list; the focus stays on the list.
    void move_selected(QListWidget* from);
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void add_sorted(QListWidget* list, const DirectoryEntry& e);
    QListWidget* list_of(QObject* watched) const;

    platform::db::Database& m_db;
    QString m_group;
    bool m_list_mouse_down = false;
};

}  // namespace groups
