#pragma once
// What the report option dialogs share: the pick list under its bold heading, the output choice
// between printing (with a preview) and writing a text file, the Apply and Close buttons, and the
// printer the reports are made for. The parts are made in the order the user tabs through them,
// so each dialog adds its own controls between them.
#include <QDialog>
#include <QFrame>
#include <QPrinter>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace platform::db {
class Database;
}
namespace core {
struct WindowContext;
}

namespace reports {

class PickList;

template <class W> W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A sunken line between parts of a dialog.
QFrame* rule(QWidget* parent, QFrame::Shape shape, const char* name);

class ReportDialog : public QDialog {
    Q_OBJECT
public:
    // The printer the reports are made for: the printer dialog's choice, kept for this dialog.
    QPrinter& printer() { return m_printer; }

    void btnBrowse_Click();

    QLabel* lblRecipient = nullptr;
    PickList* lstRecipients = nullptr;
    QRadioButton* optPrint = nullptr;
    QCheckBox* chkPreview = nullptr;
    QRadioButton* optSave = nullptr;
    QLineEdit* txtSaveTo = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnPrint = nullptr;

protected:
    ReportDialog(platform::db::Database& db, int reportType, QWidget* owner, const QString& name);

    // The dialog's column with the heading "Recipient(s)" over the pick list; the caller sizes
    // the list.
    QVBoxLayout* addPickList();
    // "Print report" (chosen) over its Preview (ticked) in the grid's first two rows, and the
    // vertical rule of that name beside them; the column after the rule is the caller's.
    QFrame* addPrintChoice(QGridLayout* grid, const char* ruleName);
    // "Write report to file" in that row of the grid, its path and browse button in the next;
    // both wait for the choice.
    void addFileChoice(QGridLayout* grid, int row);
    // The apply button (the default) and Close, at the bottom of the column.
    void addButtons(QVBoxLayout* top, const QString& applyText, bool centred);
    // Tells the user when the report is to go to a file but no file is named.
    bool fileNameMissing();

    platform::db::Database& m_db;
    int m_type;
    QPrinter m_printer;
    QWidget* m_owner;
};

}  // namespace reports
