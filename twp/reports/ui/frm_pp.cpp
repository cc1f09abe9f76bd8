#include "twp/reports/ui/frm_pp.h"

#include "twp/core/ui/window_procs.h"
#include "twp/core/ui/work_progress.h"
#include "twp/reports/ui/page_view.h"
#include "twp/reports/ui/preview_control.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QVBoxLayout>
#include <vector>

namespace reports {

frmPP::frmPP(PreviewControl& control, QWidget* owner)
    : QDialog(owner,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                  | Qt::WindowCloseButtonHint),
      m_control(control)
{
    setObjectName(QStringLiteral("frmPP"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tools"));
    tools->setAccessibleName(QStringLiteral("Preview tools"));
    layout->addWidget(tools);
    SGP = new PageView(this);
    SGP->setObjectName(QStringLiteral("SGP"));
    SGP->setAccessibleName(QStringLiteral("Report pages"));
    layout->addWidget(SGP, 1);

    // Each tool is a button the keyboard reaches with Tab, read out by its plain name with its key.
    std::vector<QWidget*> order;
    auto add = [this, &order](const QString& text, const QKeySequence& key, auto&& slot) {
        QAction* a = tools->addAction(text);
        a->setShortcut(key);
        const QString name = QString(text).remove(QLatin1Char('&'));
        a->setToolTip(key.isEmpty()
                          ? name
                          : name + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
        connect(a, &QAction::triggered, this, slot);
        QWidget* button = tools->widgetForAction(a);
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleName(name);
        order.push_back(button);
        return a;
    };
    actPrint = add(QStringLiteral("&Print"), QKeySequence::Print, [this] {
        core::WorkProgress progress(this, QStringLiteral("Printing the report..."));
        m_control.setTick(std::ref(progress));
        m_control.PrintDoc(1, m_control.Pages());
        m_control.setTick({});
        if (m_control.lastPrintFailed())
            m_control.tellFailure();
    });
    actPrint->setObjectName(QStringLiteral("actPrint"));
    add(QStringLiteral("Previous Page"), QKeySequence(Qt::Key_PageUp),
        [this] { SGP->setCurrentPage(std::max(1, SGP->currentPage() - 1)); });
    add(QStringLiteral("Next Page"), QKeySequence(Qt::Key_PageDown),
        [this] { SGP->setCurrentPage(std::min(SGP->pageCount(), SGP->currentPage() + 1)); });
    add(QStringLiteral("Zoom In"), QKeySequence::ZoomIn, [this] { SGP->zoomIn(); });
    add(QStringLiteral("Zoom Out"), QKeySequence::ZoomOut, [this] { SGP->zoomOut(); });
    add(QStringLiteral("Fit Width"), QKeySequence(), [this] { SGP->fitToWidth(); });
    actClose = add(QStringLiteral("&Close"), QKeySequence(Qt::Key_Escape), [this] { reject(); });
    actClose->setObjectName(QStringLiteral("actClose"));

    // Opens with a client area of 9240 x 6405 twips, the pages fitted to its width.
    const double tpp = core::twips_per_pixel();
    resize(int(9240 / tpp), int(6405 / tpp));
    control.setPreviewWidget(SGP);
    SGP->fitToWidth();
    control.Preview(1);
    // Tab walks the tools in the order they stand, then the pages. The window opens on the pages
    // (showEvent), which a screen reader reads with the page shown and the count: a key meant for
    // the window before, typed a moment late, lands there and prints nothing.
    order.push_back(SGP);
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

frmPP::~frmPP() { m_control.setPreviewWidget(nullptr); }

void frmPP::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_placed)
        return;
    m_placed = true;
    core::center_on_form(this, parentWidget() ? parentWidget() : core::main_window());
    SGP->setFocus(Qt::OtherFocusReason);
}

}  // namespace reports
