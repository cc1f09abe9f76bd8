#pragma once
// "Export To Text File": one kind of directory data into a text exchange file.
#include "twp/exchange/ui/exchange_window.h"

namespace twexchange {

class frmExportText : public ExchangeWindow {
    Q_OBJECT
public:
    frmExportText(twdb::Database& db, QWidget* parent = nullptr);
    explicit frmExportText(const twui::WindowContext& context);

protected:
    void run() override;
};

}  // namespace twexchange
