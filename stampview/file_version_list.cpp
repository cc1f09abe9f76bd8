/*
 * Holds a folder's program files as rows that serve both a Qt table view and a plain-text copy.
 * Loading reads names, versions and change times into memory, and display and clipboard text then
 * come from those rows alone. A change on disk therefore shows only after another load.
 */
#include "stampview/file_version_list.h"

#include "common/version_info.h"
#include "stampview/program_files.h"

#include <QDir>

namespace stampview {

FileVersionList::FileVersionList(QObject* parent) : QAbstractTableModel(parent) {}

void FileVersionList::load(const QString& folder)
{
    // The reset brackets the change, so an attached view drops its old indexes and selection and
    // asks for the rows again.
    beginResetModel();
    m_rows.clear();
    const QDir dir(folder);
    for (const QString& name : program_files(folder)) {
        const QString path = dir.filePath(name);
        // A new object for each file keeps one file's version out of the row of a later file that
        // fails to read.
        common::VersionInfo info(common::VersionInfo::OnFailure::Raise);
        try {
            info.setFileName(path);
        } catch (const common::VersionInfoError&) {
            // A file without readable version information is listed with an empty version.
        }
        m_rows.append({name, info.FileVersion(), modified_text(GetModifiedDate(path))});
    }
    endResetModel();
}

// Cuts as well as fills: at length 40 a name of 45 characters loses its last 5, and one of 40 or
// more leaves no blank before the version.
QString FileVersionList::pad(const QString& text, int length)
{
    return text.left(length).leftJustified(length, QLatin1Char(' '));
}

QString FileVersionList::clipboard_text() const
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = pad(QStringLiteral("File Name"), 40) + pad(QStringLiteral("Version"), 16)
        + QStringLiteral("Modified") + crlf;
    for (const Row& r : m_rows)
        text += pad(r.fileName, 40) + pad(r.version, 16) + r.modified + crlf;
    return text;
}

// The table is flat: a valid parent is a cell, and a cell has no rows below it.
int FileVersionList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int FileVersionList::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FileVersionList::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows[index.row()];
    switch (index.column()) {
    case FileNameColumn: return r.fileName;
    case VersionColumn: return r.version;
    case ModifiedColumn: return r.modified;
    default: return {};
    }
}

QVariant FileVersionList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FileNameColumn: return QStringLiteral("File Name");
    case VersionColumn: return QStringLiteral("Version");
    case ModifiedColumn: return QStringLiteral("Modified");
    default: return {};
    }
}

}  // namespace stampview
