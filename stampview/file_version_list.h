#pragma once
// The viewer's list: one row per program file of a folder with its file version and the time it
// was last changed, and the same rows as a plain-text table for the clipboard.
#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace stampview {

class FileVersionList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { FileNameColumn, VersionColumn, ModifiedColumn, ColumnCount };

    struct Row {
        QString fileName;  // without folder
        QString version;  // empty when the file has no readable version information
        QString modified;
    };

    explicit FileVersionList(QObject* parent = nullptr);

    // Lists the folder's program files afresh, reading each one's version block once.
    void load(const QString& folder);
    const QList<Row>& rows() const { return m_rows; }

    // A header line and one line per row, columns padded to 40 and 16 characters, CR LF after each.
    QString clipboard_text() const;
    // The first `length` characters of `text`, filled with blanks to `length`.
    static QString pad(const QString& text, int length);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Row> m_rows;
};

}  // namespace stampview
