#pragma once
// "Application Folders": the program, global database and user database folders, each with a
// button that opens a file dialog in it (to look, nothing picked is used), and "File Versions",
// which starts the version viewer in the program folder.
#include "twp/core/ui/dialog_frame.h"

#include <functional>

class QLabel;
class QPushButton;

namespace core {
struct WindowContext;
}

namespace settings {

class frmFolders : public core::DialogFrame {
    Q_OBJECT
public:
    explicit frmFolders(QWidget* parent = nullptr);
    explicit frmFolders(const core::WindowContext& context);

    QLabel* txtProgramFolder = nullptr;
    QLabel* txtDatabaseFolder = nullptr;
    QLabel* txtSettingsFolder = nullptr;
    QPushButton* btnBrowseProgram = nullptr;
    QPushButton* btnBrowseGlobal = nullptr;
    QPushButton* btnBrowseUser = nullptr;
    QPushButton* btnVersions = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void browse(const QString& title, const QString& folder);
};

}  // namespace settings
