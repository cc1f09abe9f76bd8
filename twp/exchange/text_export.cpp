/*
 * Turns the rows of one kind into a text file with a header line, comma-separated items and CR LF
 * line ends. The target is checked first, then the whole text is built in memory, and only then is
 * it encoded and saved. A refusal or database error on the way returns before the save, so the
 * outcome has written set only when the file is in place.
 */
#include "twp/exchange/text_export.h"

#include "platform/text/ansi_text.h"
#include "platform/db/database.h"
#include "platform/folders/saved_file.h"
#include "platform/seams/wait.h"

namespace exchange {

namespace {

const QString kFailed = QStringLiteral("Export Failed");
const QString kCrLf = QStringLiteral("\r\n");

// One of the refusals' sentences with what the system answered after it, which may be neither
// the path nor the rights (a full disk, a read-only stick, another user's link where the file was
// to be).
QString refusal(const QString& sentence, const QString& why)
{
    if (why.isEmpty())
        return sentence;
    // Closes the system's text with a full stop unless it has one: "Disk full" becomes "Disk
    // full."
    return sentence + QLatin1Char(' ') + why + (why.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
}

// Names a record in an error message. A membership has no name of its own, so it is shown as group
// and recipient, such as "sales:ann".
QString recordName(Kind kind, const platform::db::Cursor& row)
{
    if (kind == Kind::Members)
        return row.text(QStringLiteral("tw_group")) + QLatin1Char(':') + row.text(QStringLiteral("tw_recipient"));
    return row.text(QStringLiteral("tw_name"));
}

}  // namespace

// Recipients and groups share one table and are told apart by tw_group, so together the two
// queries cover it without overlap.
QString export_query(Kind kind)
{
    switch (kind) {
    case Kind::Carriers: return QStringLiteral("select * from tw_carriers order by tw_name");
    case Kind::Recipients:
        return QStringLiteral("select * from tw_recipients where (tw_group = false) order by tw_name");
    case Kind::Groups: return QStringLiteral("select * from tw_recipients where (tw_group = true) order by tw_name");
    case Kind::Members: return QStringLiteral("select * from tw_groups order by tw_group");
    }
    return {};
}

ExportOutcome export_text(platform::db::Database& db, Kind kind, const QString& path)
{
    ExportOutcome out;
    if (path.isEmpty())
        return out;
    // Asked before any row is read, so a target that can't be replaced is reported without running
    // the query.
    if (const QString why = platform::folders::replaceRefusal(path); !why.isEmpty()) {
        out.title = kFailed;
        out.message = refusal(QStringLiteral("Unable to overwrite existing file."), why);
        return out;
    }

    // The whole file is made first: a record that cannot be written stops the run before
    // anything reaches the disk.
    QString text;
    QStringList header;
    for (const Column& c : columns(kind))
        header << QLatin1Char('"') + c.header + QLatin1Char('"');
    text += header.join(QLatin1Char(',')) + kCrLf;
    int count = 0;
    try {
        platform::db::Cursor row = db.cursor(export_query(kind));
        for (; !row.eof(); row.moveNext()) {
            QStringList items;
            for (const Column& c : columns(kind)) {
                QString item;
                // A column without a field name is the version column: it has no counterpart in
                // the table and gets the format version in each record.
                const QVariant value = c.field.isEmpty() ? QVariant(kFormatVersion) : row.value(c.field);
                if (!encode_item(value, c.form, &item)) {
                    out.title = QStringLiteral("Export Error");
                    out.message = QStringLiteral("The %1 record %2 holds in %3 a line break or a character the file's "
                                                 "code page (Windows-1252) does not have. Nothing was exported.")
                                      .arg(noun(kind), recordName(kind, row), c.header);
                    return out;
                }
                items << item;
            }
            text += items.join(QLatin1Char(',')) + kCrLf;
            ++count;
        }
    } catch (const platform::TwError&) {
        out.title = QStringLiteral("Export Error");
        out.message = QStringLiteral("Error exporting records");
        return out;
    }
    platform::do_events();

    // The conversion to the code page relies on encode_item having refused, record by record, what
    // that page can't hold.
    if (QString why; !platform::folders::saveFile(path, platform::to_ansi(text), &why)) {
        out.title = kFailed;
        out.message = refusal(QStringLiteral("Unable to write export file. Invalid path or insufficient rights."), why);
        return out;
    }
    out.written = true;
    out.count = count;
    out.title = QStringLiteral("Export Complete");
    out.message = QLatin1Char(' ') + QString::number(count) + QLatin1Char(' ') + noun(kind)
        + QStringLiteral(" records exported");
    return out;
}

}  // namespace exchange
