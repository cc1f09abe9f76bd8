#pragma once
// "Export To Relayhub": the directory copied into the gateway's database. The run is
// export_gateway (gateway_export.h); the window stays open after it.
#include "twp/core/ui/dialog_frame.h"

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace twdb { class Database; }
namespace twui { struct WindowContext; }

namespace twexchange {

class frmExportToNet : public twui::DialogFrame {
    Q_OBJECT
public:
    using FolderAsker = std::function<QString(QWidget*, const QString& start, const QString& title)>;
    static void set_folder_asker(FolderAsker asker);

    frmExportToNet(twdb::Database& db, QWidget* parent = nullptr);
    explicit frmExportToNet(const twui::WindowContext& context);

    QLabel* lblWhat = nullptr;
    QCheckBox* chkCarriers = nullptr;
    QCheckBox* chkRecipients = nullptr;
    QCheckBox* chkGroups = nullptr;
    QLabel* lblOverwrite = nullptr;
    QRadioButton* optReplace = nullptr;
    QRadioButton* optSkip = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* fPath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnApply = nullptr;

    void btnBrowse_Click();
    void btnApply_Click();

protected:
    void done(int result) override;

private:
    twdb::Database& m_db;
};

}  // namespace twexchange
