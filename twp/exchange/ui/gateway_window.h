#pragma once
// The frame the gateway export and import windows share: the three kinds, the overwrite choice,
// the gateway's database folder with its "..." button, and the run started by the default button.
// The runs themselves are export_gateway_asking and import_gateway; a window only gathers the choices.
#include "twp/exchange/ui/exchange_dialog.h"

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace platform::db {
class Database;
}

namespace exchange {

class GatewayWindow : public ExchangeDialog {
    Q_OBJECT
public:
    QLabel* lblWhat = nullptr;
    QCheckBox* chkCarriers = nullptr;
    QCheckBox* chkRecipients = nullptr;
    QCheckBox* chkGroups = nullptr;
    QLabel* lblOverwrite = nullptr;
    QRadioButton* optReplace = nullptr;
    QRadioButton* optSkip = nullptr;
    QLabel* lblFolder = nullptr;
    QLineEdit* fPath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnApply = nullptr;

    virtual void btnApply_Click() = 0;

protected:
    // verb: "Export" or "Import", in the "What to ..." caption and on the default button.
    GatewayWindow(platform::db::Database& db, QWidget* parent, const QString& caption, const QString& verb);
    platform::db::Database& db() const { return m_db; }
    // Asks for the folder holding relayhub.mdb, from start, until one holds it or the user cancels
    // (then false). A found folder goes into the box.
    bool browse(const QString& start);
    // The directory lists are filled again, whatever the run changed.

private:
    platform::db::Database& m_db;
};

}  // namespace exchange
