#pragma once
// The report window "Print Preview": the report's pages in a preview, with tools to page, zoom and
// print them (on the printer already chosen, asking nothing) and to close.
#include "twp/reports/ui/page_view.h"

#include <QDialog>

class QAction;
class QToolBar;

namespace reports {

class PreviewControl;

class frmPP : public QDialog {
    Q_OBJECT
public:
    // Shows the control's document from page 1.
    frmPP(PreviewControl& control, QWidget* owner);
    ~frmPP() override;

    PageView* SGP = nullptr;
    QToolBar* tools = nullptr;
    QAction* actPrint = nullptr;
    QAction* actClose = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    PreviewControl& m_control;
    bool m_placed = false;
};

}  // namespace reports
