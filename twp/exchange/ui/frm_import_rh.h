#pragma once
// "Import From Relayhub": the gateway's carriers, recipients and groups taken over. The run is
// import_gateway (gateway_import.h); the window closes after a run that ended as it should.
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

class frmImportRH : public twui::DialogFrame {
    Q_OBJECT
public:
    using FolderAsker = std::function<QString(QWidget*, const QString& start, const QString& title)>;
    static void set_folder_asker(FolderAsker asker);

    frmImportRH(twdb::Database& db, QWidget* parent = nullptr);
    explicit frmImportRH(const twui::WindowContext& context);

    QLabel* lblWhat = nullptr;
    QCheckBox* chkCarriers = nullptr;
    QCheckBox* chkRecipients = nullptr;
    QCheckBox* chkGroups = nullptr;
    QLabel* lblOverwrite = nullptr;
    QRadioButton* optReplace = nullptr;
    QRadioButton* optSkip = nullptr;
    QLabel* Label3 = nullptr;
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
