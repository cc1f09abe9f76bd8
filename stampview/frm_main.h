#pragma once
// "File Version Information": the program files of one folder with their versions, the details of
// one file in a second window, and the list as a text table on the clipboard.
#include "stampview/file_version_list.h"

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace stampview {

class frmDetails;

class frmMain : public QWidget {
    Q_OBJECT
public:
    // Asks for a file to open: the chosen path, or nothing when cancelled.
    using FilePicker =
        std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& filter)>;

    // Lists `folder` (the current folder when the program runs).
    explicit frmMain(const QString& folder, QWidget* parent = nullptr);
    ~frmMain() override;

    void setFilePicker(FilePicker picker) { m_picker = std::move(picker); }
    stampview::FileVersionList& list() { return m_list; }
    frmDetails& details() { return *m_details; }

    QTreeView* lstFiles = nullptr;
    QPushButton* btnDetails = nullptr;
    QPushButton* btnClipboard = nullptr;
    QPushButton* btnClose = nullptr;
    // Placed beyond the right edge of the fixed-size window, so never seen; the keyboard focus
    // still starts on the Select File button.
    QLineEdit* txtFileName = nullptr;
    QPushButton* cmdSelectFile = nullptr;
    std::array<QLabel*, 20> lblInfo{};

    void btnDetails_Click();
    void btnClipboard_Click();
    void btnClose_Click();
    void cmdSelectFile_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show_details(const QString& fileName);
    void clear_info();
    bool fGetFile(QString& strPath, const QString& strFilter, const QString& strTitle);

    QString m_folder;
    stampview::FileVersionList m_list;
    std::unique_ptr<frmDetails> m_details;
    FilePicker m_picker;
};

}  // namespace stampview
