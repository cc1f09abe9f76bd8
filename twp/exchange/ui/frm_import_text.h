#pragma once
// "Import From Text File": a text exchange file of one kind into the directory, skipping or
// overwriting what exists.
#include "twp/exchange/ui/exchange_window.h"

class QCheckBox;

namespace exchange {

class frmImportText : public ExchangeWindow {
    Q_OBJECT
public:
    frmImportText(platform::db::Database& db, QWidget* parent = nullptr);
    explicit frmImportText(const core::WindowContext& context);

    QCheckBox* fOverwrite = nullptr;

protected:
    void run() override;
};

}  // namespace exchange
