/*
 * Supplies the import side of the shared text window, adding an overwrite choice that goes to
 * import_text with the kind and the path.
 */
#include "twp/exchange/ui/frm_import_text.h"

#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/exchange/text_import.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace exchange {

frmImportText::frmImportText(platform::db::Database& db, QWidget* parent)
    : ExchangeWindow(db, parent, QStringLiteral("Import From Text File"), QStringLiteral("Import"), false)
{
    setObjectName(QStringLiteral("frmImportText"));
    fOverwrite = new QCheckBox(QStringLiteral("Overwrite existing matching records"), this);
    // The base constructor has already filled the body, so the box lands below the file row.
    body()->addWidget(fOverwrite);
    // Continues the base window's tab chain, which ends at the browse button.
    setTabOrder(btnBrowse, fOverwrite);
}

frmImportText::frmImportText(const core::WindowContext& context) : frmImportText(core::global_db(), context.owner) {}

void frmImportText::run()
{
    const std::optional<Kind> k = kind();
    if (!k)
        return;
    const ImportOutcome out = import_text(db(), *k, fFile->text(), fOverwrite->isChecked());
    showOutcome(out.title, out.message);
}

}  // namespace exchange
