/*
 * Runs the window that lists a folder's program files and passes one file's values to a second
 * window. The list is loaded during construction; after that, the buttons and a double click drive
 * the work. Both ways of choosing a file, the selected row and the file picker, end in the same
 * step, which reads the values and fills or blanks the details window. That window is created with
 * this one and reused for each file.
 */
#include "stampview/frm_main.h"

#include "stampview/file_details.h"
#include "stampview/file_filter.h"
#include "stampview/frm_details.h"
#include "stampview/twips.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace stampview {

namespace {

// Qt returns an empty path when the dialog is cancelled, which becomes no value here. The filter
// is converted only here, so a picker set in place of this one gets the bar-separated form.
std::optional<QString> pickWithDialog(QWidget* parent, const QString& title, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, title, QString(), stampview::qt_file_filter(filter));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

}  // namespace

// The details window gets no parent, so Qt neither closes nor deletes it along with this one:
// m_details owns it, and closeEvent closes it.
frmMain::frmMain(const QString& folder, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_folder(folder), m_details(std::make_unique<frmDetails>()), m_picker(pickWithDialog)
{
    setWindowTitle(QStringLiteral("File Version Information"));
    setFixedSize(twips(6150), twips(6360));

    // The hidden part first: it leads the tab order.
    cmdSelectFile = new QPushButton(QStringLiteral("Select File"), this);
    cmdSelectFile->setGeometry(twips(6555), twips(120), twips(1095), twips(375));
    txtFileName = new QLineEdit(this);
    txtFileName->setGeometry(twips(7770), twips(120), twips(3000), twips(315));
    for (int i = 0; i < int(lblInfo.size()); ++i) {
        lblInfo[i] = new QLabel(this);
        lblInfo[i]->setGeometry(twips(6555), twips(600 + 375 * i), twips(1440), twips(315));
    }

    lstFiles = new QTreeView(this);
    lstFiles->setGeometry(twips(120), twips(120), twips(5895), twips(5685));
    lstFiles->setModel(&m_list);
    lstFiles->setRootIsDecorated(false);
    lstFiles->setItemsExpandable(false);
    lstFiles->setUniformRowHeights(true);
    lstFiles->setAllColumnsShowFocus(true);
    lstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFiles->header()->setStretchLastSection(true);
    lstFiles->header()->setSectionsMovable(false);

    btnDetails = new QPushButton(QStringLiteral("Details"), this);
    btnDetails->setGeometry(twips(600), twips(5880), twips(1095), twips(375));
    btnClipboard = new QPushButton(QStringLiteral("Clipboard"), this);
    btnClipboard->setGeometry(twips(2520), twips(5880), twips(1095), twips(375));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setGeometry(twips(4440), twips(5880), twips(1095), twips(375));

    setTabOrder(cmdSelectFile, txtFileName);
    setTabOrder(txtFileName, lstFiles);
    setTabOrder(lstFiles, btnDetails);
    setTabOrder(btnDetails, btnClipboard);
    setTabOrder(btnClipboard, btnClose);

    connect(btnDetails, &QPushButton::clicked, this, &frmMain::btnDetails_Click);
    // The slot drops the signal's index and goes by the selection, just as it does for the button.
    connect(lstFiles, &QTreeView::doubleClicked, this, &frmMain::btnDetails_Click);
    connect(btnClipboard, &QPushButton::clicked, this, &frmMain::btnClipboard_Click);
    connect(btnClose, &QPushButton::clicked, this, &frmMain::btnClose_Click);
    connect(cmdSelectFile, &QPushButton::clicked, this, &frmMain::cmdSelectFile_Click);

    m_list.load(m_folder);
    lstFiles->setColumnWidth(stampview::FileVersionList::FileNameColumn, twips(2400));
    lstFiles->setColumnWidth(stampview::FileVersionList::VersionColumn, twips(1300));
    cmdSelectFile->setFocus();
}

// Defined here because the header only declares frmDetails, and unique_ptr needs the whole type to
// delete it.
frmMain::~frmMain() = default;

// Takes a bare name from the list or a full path from the picker: QDir::filePath returns an
// absolute path unchanged, so the folder is put only before relative names.
void frmMain::show_details(const QString& fileName)
{
    // A file that cannot be read shows no values, rather than those of the file read before it.
    const auto values = stampview::read_details(QDir(m_folder).filePath(fileName));
    if (values)
        m_details->show_values(*values);
    else
        m_details->clear_values();
}

void frmMain::clear_info()
{
    for (QLabel* l : lblInfo)
        l->clear();
}

void frmMain::btnDetails_Click()
{
    const QModelIndexList selected = lstFiles->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // Several rows can be selected, and their order need not be that of the list, so the topmost
    // is searched for: rows 5 and 2 give row 2.
    int first = selected.front().row();
    for (const QModelIndex& i : selected)
        first = std::min(first, i.row());
    // A view row is also a row of m_list because the view shows that model directly; a sorting
    // proxy between them would need its index mapped back first.
    show_details(m_list.rows().at(first).fileName);
    m_details->show();
    m_details->raise();
    m_details->activateWindow();
}

void frmMain::btnClipboard_Click()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_list.clipboard_text());
}

void frmMain::btnClose_Click() { close(); }

void frmMain::closeEvent(QCloseEvent* event)
{
    m_details->close();
    event->accept();
}

bool frmMain::fGetFile(QString& strPath, const QString& strFilter, const QString& strTitle)
{
    strPath.clear();
    // An empty picker counts as a cancel, since calling an empty std::function would throw.
    const std::optional<QString> chosen = m_picker ? m_picker(this, strTitle, strFilter) : std::nullopt;
    if (!chosen)
        return false;
    strPath = *chosen;
    return true;
}

void frmMain::cmdSelectFile_Click()
{
    // Cleared before the picker opens, so a cancel leaves this box and the labels empty while the
    // details window keeps its values.
    txtFileName->clear();
    clear_info();
    QString path;
    // Texts and patterns alternate, and each pair but the last ends with a bar; without it the
    // next text would run into the patterns before it.
    const QString filter = QStringLiteral("Executable files (*.exe;*.dll;*.ocx)|*.exe;*.dll;*.ocx|")
        + QStringLiteral("Drivers (*.sys;*.drv;*.fnt)|*.sys;*.drv;*.fnt|") + QStringLiteral("All files (*.*)|*.*");
    if (fGetFile(path, filter, QStringLiteral("Select a File"))) {
        txtFileName->setText(path);
        show_details(txtFileName->text());
    }
}

}  // namespace stampview
