#pragma once
// The options dialog of the directory lists (recipients, groups, carriers): the entries, the
// detail level, the members or recipients beside each entry, and the output. Apply ("Print")
// needs no pick: with none the report holds its title alone.
#include "twp/reports/report_options.h"
#include "twp/reports/ui/report_dialog.h"

class QCheckBox;
class QRadioButton;

namespace reports {

class frmRecipientList : public ReportDialog {
    Q_OBJECT
public:
    frmRecipientList(platform::db::Database& db, int reportType, QWidget* owner);
    explicit frmRecipientList(const core::WindowContext& context);

    ReportOptions options() const;

    QRadioButton* optSummary = nullptr;
    QRadioButton* optDetail = nullptr;
    QFrame* Line1 = nullptr;
    QCheckBox* chkRecipients = nullptr;

    void btnPrint_Click();

private:
    void output_changed();
};

}  // namespace reports
