/*
 * Supplies the export side of the shared text window: the chosen kind and the path go to
 * export_text, and its outcome is shown.
 */
#include "twp/exchange/ui/frm_export_text.h"

#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/exchange/text_export.h"

#include <QLineEdit>
#include <QRadioButton>

namespace exchange {

// The final true selects the save variant: export captions and a save dialog behind the browse
// button.
frmExportText::frmExportText(platform::db::Database& db, QWidget* parent)
    : ExchangeWindow(db, parent, QStringLiteral("Export To Text File"), QStringLiteral("Export"), true)
{
    setObjectName(QStringLiteral("frmExportText"));
}

frmExportText::frmExportText(const core::WindowContext& context) : frmExportText(core::global_db(), context.owner) {}

void frmExportText::run()
{
    const std::optional<Kind> k = kind();
    if (!k)
        return;
    const ExportOutcome out = export_text(db(), *k, fFile->text());
    showOutcome(out.title, out.message);
}

}  // namespace exchange
