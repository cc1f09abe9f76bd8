#pragma once
// "Import From Tidewell32": the older single-carrier product's directory taken over under a
// carrier name the user gives. The run is import_older_product (older_import.h).
#include "twp/exchange/ui/exchange_dialog.h"

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform::db {
class Database;
}
namespace core {
struct WindowContext;
}

namespace exchange {

class frmImportTdw32 : public ExchangeDialog {
    Q_OBJECT
public:
    frmImportTdw32(platform::db::Database& db, QWidget* parent = nullptr);
    explicit frmImportTdw32(const core::WindowContext& context);

    QLabel* Label3 = nullptr;
    QLineEdit* fPath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* fCarrier = nullptr;
    QCheckBox* fOverwrite = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnApply = nullptr;

    void btnBrowse_Click();
    void btnApply_Click();

private:
    platform::db::Database& m_db;
};

}  // namespace exchange
