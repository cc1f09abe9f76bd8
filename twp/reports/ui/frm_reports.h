#pragma once
// The options dialog of the nine message reports (sent, scheduled, statistics; by recipient, by
// date/time, by carrier): the entries, the period, the detail level, the message filter and the
// output. Apply checks the picks and the path, then prints (with or without preview), writes the
// report text file or sends the report as a message; it never closes the dialog.
#include "twp/reports/report_options.h"

#include <QDialog>
#include <QPrinter>
#include <memory>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace twdb { class Database; }
namespace twui { struct WindowContext; }

namespace reports {

class PickList;

class frmReports : public QDialog {
    Q_OBJECT
public:
    frmReports(twdb::Database& db, int reportType, QWidget* owner);
    explicit frmReports(const twui::WindowContext& context);
    ~frmReports() override;

    int report_type() const { return m_type; }
    // The options as the controls hold them now.
    ReportOptions options() const;
    // The printer the reports are made for: the printer dialog's choice, kept for this dialog.
    QPrinter& printer() { return m_printer; }

    QLabel* lblRecipient = nullptr;
    PickList* lstRecipients = nullptr;
    QLabel* lblStartDate = nullptr;
    QDateEdit* dtpStartDate = nullptr;
    QTimeEdit* dtpStartTime = nullptr;
    QLabel* lblEndDate = nullptr;
    QDateEdit* dtpEndDate = nullptr;
    QTimeEdit* dtpEndTime = nullptr;
    QFrame* Frame1 = nullptr;
    QRadioButton* optSummary = nullptr;
    QRadioButton* optDetail = nullptr;
    QRadioButton* optTotals = nullptr;
    QFrame* Frame2 = nullptr;
    QRadioButton* optAll = nullptr;
    QRadioButton* optGood = nullptr;
    QRadioButton* optBad = nullptr;
    QRadioButton* optPrint = nullptr;
    QCheckBox* chkPreview = nullptr;
    QFrame* Line4 = nullptr;
    QCheckBox* chkZero = nullptr;
    QCheckBox* chkPageBreaks = nullptr;
    QRadioButton* optSave = nullptr;
    QLineEdit* txtSaveTo = nullptr;
    QPushButton* btnBrowse = nullptr;
    QRadioButton* optSend = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnPrint = nullptr;

    void btnPrint_Click();   // Apply
    void btnBrowse_Click();

private:
    void lay_out();
    void output_changed();

    twdb::Database& m_db;
    int m_type;
    QPrinter m_printer;
    QWidget* m_owner;
};

}  // namespace reports
