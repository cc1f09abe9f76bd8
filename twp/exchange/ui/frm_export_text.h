#pragma once
// "Export To Text File": one kind of directory data into a text exchange file.
#include "twp/exchange/ui/exchange_window.h"

namespace exchange {

class frmExportText : public ExchangeWindow {
    Q_OBJECT
public:
    frmExportText(platform::db::Database& db, QWidget* parent = nullptr);
    explicit frmExportText(const core::WindowContext& context);

protected:
    void run() override;
};

}  // namespace exchange
