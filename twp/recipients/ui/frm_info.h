#pragma once
// One entry of the main window's recipient lists, read only (a group with a Members button), or,
// as the filter, four boxes whose typed parts narrow the main window's Recipients list.
#include "twp/core/ui/dialog_frame.h"

class QLineEdit;
class QPushButton;

namespace platform::db {
class Database;
}
namespace core {
struct WindowContext;
}

namespace recipients {

class frmInfo : public core::DialogFrame {
    Q_OBJECT
public:
    struct Mode {
        bool filter = false;
        QString name;  // info: the entry's short name
        QString groupLabel;  // info: a group's label without its mark; empty for a recipient
    };
    frmInfo(platform::db::Database& db, const Mode& mode, QWidget* parent = nullptr);

    // The window as the main window opens it; nullptr (after saying so) when the entry to show
    // was deleted since the lists were filled.
    static QWidget* open(const core::WindowContext& context);

    QLineEdit* txtFullName = nullptr;
    QLineEdit* txtShortName = nullptr;
    QLineEdit* txtExtra1 = nullptr;
    QLineEdit* txtExtra2 = nullptr;
    QPushButton* btnGroupMembers = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void filter();
    void showMembers();

    platform::db::Database& m_db;
    Mode m_mode;
};

class frmGroupMembers : public core::DialogFrame {
    Q_OBJECT
public:
    frmGroupMembers(platform::db::Database& db, const QString& group, const QString& groupLabel, QWidget* parent);
};

}  // namespace recipients
