#pragma once
// The options dialog of the directory lists (recipients, groups, carriers): the entries, the
// detail level, the members or recipients beside each entry, and the output. Apply ("Print")
// needs no pick: with none the report holds its title alone.
#include "twp/reports/report_options.h"

#include <QDialog>
#include <QPrinter>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace twdb { class Database; }
namespace twui { struct WindowContext; }

namespace reports {

class PickList;

class frmRecipientList : public QDialog {
    Q_OBJECT
public:
    frmRecipientList(twdb::Database& db, int reportType, QWidget* owner);
    explicit frmRecipientList(const twui::WindowContext& context);

    ReportOptions options() const;
    QPrinter& printer() { return m_printer; }

    QLabel* lblRecipient = nullptr;
    PickList* lstRecipients = nullptr;
    QRadioButton* optSummary = nullptr;
    QRadioButton* optDetail = nullptr;
    QRadioButton* optPrint = nullptr;
    QCheckBox* chkPreview = nullptr;
    QFrame* Line1 = nullptr;
    QCheckBox* chkRecipients = nullptr;
    QRadioButton* optSave = nullptr;
    QLineEdit* txtSaveTo = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnPrint = nullptr;

    void btnPrint_Click();
    void btnBrowse_Click();

private:
    void output_changed();

    twdb::Database& m_db;
    int m_type;
    QPrinter m_printer;
    QWidget* m_owner;
};

}  // namespace reports
