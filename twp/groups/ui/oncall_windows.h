#pragma once
// The on-call schedule of one group and its row editor. The schedule's grid shows a working copy
// of the group's rows (oncall_schedule.h); Add, Edit and Delete change only the copy, Apply checks
// every row and writes the set. The row editor offers the group's members and hands its row back.
#include "twp/core/ui/dialog_frame.h"
#include "twp/groups/group_members.h"
#include "twp/groups/oncall_schedule.h"

#include <optional>
#include <vector>

class QComboBox;
class QTableWidget;
class QTimeEdit;

namespace platform::db {
class Database;
}

namespace groups {

class frmOnCallSched : public core::DialogFrame {
    Q_OBJECT
public:
    frmOnCallSched(platform::db::Database& db, const QString& group, QWidget* parent = nullptr);

    QTableWidget* OnCallGrid = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnCancel = nullptr;  // "Close"
    QPushButton* btnAccept = nullptr;  // "Apply"

    const std::vector<OnCallRow>& rows() const { return m_rows; }

    void add_row();
    void edit_row();
    void delete_rows();
    void apply();

private:
    void show_rows();
    int first_selected() const;

    platform::db::Database& m_db;
    QString m_group;
    std::vector<OnCallRow> m_rows;
};

class frmAddOncall : public core::DialogFrame {
    Q_OBJECT
public:
    // Add mode with `edited` null; otherwise edit mode on that row.
    frmAddOncall(platform::db::Database& db, const QString& group, const OnCallRow* edited, QWidget* parent = nullptr);

    QComboBox* fuser = nullptr;
    QComboBox* fstart_day = nullptr;
    QTimeEdit* fstart_time = nullptr;
    QComboBox* fstop_day = nullptr;
    QTimeEdit* fstop_time = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnApply = nullptr;

    // The row Apply made; nothing after Close, or after Add with no member to offer.
    const std::optional<OnCallRow>& result() const { return m_result; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void apply();

    QString m_group;
    std::vector<DirectoryEntry> m_members;
    std::optional<OnCallRow> m_edited;
    std::optional<OnCallRow> m_result;
};

}  // namespace groups
