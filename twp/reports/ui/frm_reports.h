#pragma once
// The options dialog of the nine message reports (sent, scheduled, statistics; by recipient, by
// date/time, by carrier): the entries, the period, the detail level, the message filter and the
// output. Apply checks the picks and the path, then prints (with or without preview), writes the
// report text file or sends the report as a message; it never closes the dialog.
#include "twp/reports/report_options.h"
#include "twp/reports/ui/report_dialog.h"

#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QTimeEdit;

namespace reports {

class frmReports : public ReportDialog {
    Q_OBJECT
public:
    explicit frmReports(const core::WindowContext& context);
    frmReports(platform::db::Database& db, int reportType, QWidget* owner);
    ~frmReports() override;

    int report_type() const { return m_type; }
    // The options as the controls hold them now.
    ReportOptions options() const;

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
    QFrame* Line4 = nullptr;
    QCheckBox* chkZero = nullptr;
    QCheckBox* chkPageBreaks = nullptr;
    QRadioButton* optSend = nullptr;

    void btnPrint_Click();  // Apply

private:
    void lay_out();
    void output_changed();
};

}  // namespace reports
