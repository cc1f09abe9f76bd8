/*
 * Lists three folders from the program's state, each as selectable text with a button that opens a
 * file dialog there. The constructor describes the rows in a local table and builds them in one
 * loop, which also fills the public widget pointers. Folder paths are read once, when the window
 * is built, and the buttons work on copies of them.
 */
#include "twp/settings/ui/frm_folders.h"

#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/settings/program_folders.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace settings {

frmFolders::frmFolders(const core::WindowContext& context) : frmFolders(context.owner) {}

frmFolders::frmFolders(QWidget* parent) : DialogFrame(parent, QStringLiteral("Application Folders"))
{
    setObjectName(QStringLiteral("frmFolders"));
    const core::State& st = core::state();
    // One line of the window: its texts, the folder shown, and the addresses of the two members
    // that receive the widgets built for it. A new row needs only a table entry and its two
    // members.
    struct Row {
        const char* caption;
        const char* label;
        const char* button;
        const char* title;
        QString folder;
        QLabel** value;
        QPushButton** browse;
    };
    const Row rows[] = {
        {"Program:", "txtProgramFolder", "btnBrowseProgram", "TWP Program Folder", st.app_folder, &txtProgramFolder,
         &btnBrowseProgram},
        {"Global Database:", "txtDatabaseFolder", "btnBrowseGlobal", "TWP Global Database Folder", st.global_db_folder,
         &txtDatabaseFolder, &btnBrowseGlobal},
        {"User Database:", "txtSettingsFolder", "btnBrowseUser", "TWP User Database Folder", st.user_db_folder,
         &txtSettingsFolder, &btnBrowseUser},
    };
    auto* grid = new QGridLayout;
    int r = 0;
    for (const Row& row : rows) {
        auto* caption = new QLabel(QLatin1String(row.caption), this);
        auto* value = new QLabel(row.folder, this);
        value->setObjectName(QLatin1String(row.label));
        value->setWordWrap(true);
        // As wide as its text up to a limit, beyond which it wraps.
        value->setMinimumWidth(std::min(value->fontMetrics().horizontalAdvance(row.folder) + 8, 520));
        // With the minimum set above, a path 300 pixels wide asks for at least 308, while one of
        // 600 would ask for 608 and is held to 520.
        value->setMaximumWidth(520);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Drops the caption's final colon, so "Program:" is announced as "Program". Each caption
        // in the table must therefore end in one character that can go.
        value->setAccessibleName(QString::fromLatin1(row.caption).chopped(1));
        caption->setBuddy(value);
        auto* button = new QPushButton(QStringLiteral("..."), this);
        button->setObjectName(QLatin1String(row.button));
        button->setAccessibleName(QString::fromLatin1(row.title));
        button->setToolTip(QString::fromLatin1(row.title));
        QFont f = button->font();
        f.setBold(true);
        button->setFont(f);
        // Measured after the bold font is set, since the font affects the size hint; a hint 24
        // pixels high gives a button 48 wide.
        button->setFixedWidth(button->sizeHint().height() * 2);
        // The lambda needs its own copies: the row table is gone once the constructor returns,
        // long before a click.
        const QString title = QLatin1String(row.title);
        const QString folder = row.folder;
        connect(button, &QPushButton::clicked, this, [this, title, folder] { browse(title, folder); });
        grid->addWidget(caption, r, 0, Qt::AlignTop);
        grid->addWidget(value, r, 1, Qt::AlignTop);
        grid->addWidget(button, r, 2, Qt::AlignTop);
        *row.value = value;
        *row.browse = button;
        ++r;
    }
    body()->addLayout(grid);

    btnVersions = add_button(QStringLiteral("File Versions"), QDialogButtonBox::ActionRole);
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
    btnVersions->setObjectName(QStringLiteral("btnVersions"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Captured by value, so the button starts the viewer from the same folder the window shows.
    const QString program = st.app_folder;
    connect(btnVersions, &QPushButton::clicked, this, [program] { start_version_viewer(program); });
}

// The dialog lives on the stack and exec() returns only when it is closed, so nothing has to be
// deleted. The ExistingFile mode makes it accept only a file that is there.
void frmFolders::browse(const QString& title, const QString& folder)
{
    // A look into the folder: whatever is picked is not used, and Cancel says nothing.
    QFileDialog dialog(this, title, folder, QStringLiteral("All Files (*)"));
    dialog.setObjectName(QStringLiteral("comdial"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.exec();
}

}  // namespace settings
