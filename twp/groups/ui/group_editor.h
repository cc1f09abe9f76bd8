#pragma once
// The two windows of a group's own row, "Add Group" and "Edit Group": one layout, their rules in
// twp/groups (group_rules.h, group_store.h). add_group stays open for the next group; edit_group
// closes after Apply. Both open the on-call schedule of the group named in their Short Name box.
#include "twp/core/ui/dialog_frame.h"
#include "twp/groups/group_rules.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace platform::db {
class Database;
}
namespace core {
struct WindowContext;
}

namespace groups {

class GroupEditor : public core::DialogFrame {
    Q_OBJECT
public:
    QLineEdit* ffull_name = nullptr;
    QLineEdit* fuser = nullptr;
    QLineEdit* fExtra1 = nullptr;
    QLineEdit* fExtra2 = nullptr;
    QLabel* lblExtra1 = nullptr;
    QLabel* lblExtra2 = nullptr;
    QCheckBox* fon_call = nullptr;
    QPushButton* btnOnCall = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* Command1 = nullptr;  // Apply

    GroupFields fields() const;

protected:
    GroupEditor(platform::db::Database& db, const QString& caption, QWidget* parent);
    void show_fields(const GroupFields& f);
    // Apply disabled until the next change; On-Call Schedule enabled while the box is ticked.
    void settle();
    virtual void apply() = 0;
    void open_oncall();

    platform::db::Database& m_db;
};

class add_group : public GroupEditor {
    Q_OBJECT
public:
    add_group(platform::db::Database& db, QWidget* parent = nullptr);
    explicit add_group(const core::WindowContext& context);
    // The directory was empty when the window loaded: it closes at its first activation.

protected:
    bool event(QEvent* e) override;
    void done(int r) override;
    void apply() override;

private:
    bool m_close_on_activate = false;
};

class edit_group : public GroupEditor {
    Q_OBJECT
public:
    // The editor on a stored group, or nullptr when no group has that name any more.
    static edit_group* open(platform::db::Database& db, const QString& short_name, QWidget* parent);
    bool was_on_call() const { return m_was_on_call; }

protected:
    void done(int r) override;
    void apply() override;

private:
    edit_group(platform::db::Database& db, const GroupFields& stored, QWidget* parent);
    QString m_name;
    bool m_was_on_call = false;
};

}  // namespace groups
