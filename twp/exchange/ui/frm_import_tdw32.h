#pragma once
// "Import From Tidewell32": the older single-carrier product's directory taken over under a
// carrier name the user gives. The run is import_older_product (older_import.h).
#include "twp/core/ui/dialog_frame.h"

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform::db { class Database; }
namespace core { struct WindowContext; }

namespace exchange {

class frmImportTdw32 : public core::DialogFrame {
    Q_OBJECT
public:
    // Asks for a folder (start folder, title) -> the chosen folder, or the empty text.
    using FolderAsker = std::function<QString(QWidget*, const QString& start, const QString& title)>;
    static void set_folder_asker(FolderAsker asker);  // an empty one restores the folder dialog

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

protected:
    void done(int result) override;

private:
    platform::db::Database& m_db;
};

}  // namespace exchange
