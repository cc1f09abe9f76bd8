/*
 * Reads a text exchange file back into the directory in two passes. The first splits and checks
 * each record against the kind's columns and the table's field sizes; the second writes the
 * checked records in one transaction, so one bad line stops the run before any row changes.
 * Recipients need their carrier and memberships need both their names in the database already, or
 * they are skipped, so carriers are imported first, then recipients and groups, then members.
 * Existing names are replaced or skipped as overwrite says.
 */
#include "twp/exchange/text_import.h"

#include "platform/text/ansi_text.h"
#include "platform/db/database.h"
#include "platform/seams/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <limits>
#include <map>

namespace exchange {

namespace {

// 256 shifted left by 20 bits is 268,435,456 bytes (256 MiB). The file is read into memory whole,
// so its size is limited beforehand.
constexpr qint64 kMaxFileBytes = qint64(256) << 20;
const QString kImportError = QStringLiteral("Import Error");

// A refused file: the line and what is wrong with it.
struct Refusal {
    QString text;
};

// size is used for Text fields only; numbers are checked by their type, and the default type Memo
// has no length check.
struct FieldLimit {
    platform::db::FieldType type = platform::db::FieldType::Memo;
    int size = 0;
};

// Keys are lower case because parseRecord looks fields up in lower case; the column list and the
// table may differ in case.
std::map<QString, FieldLimit> limitsOf(platform::db::Database& db, const QString& table)
{
    std::map<QString, FieldLimit> out;
    for (const platform::db::FieldInfo& f : db.fields(table))
        out[f.name.toLower()] = {f.type, f.size};
    return out;
}

// Byte is unsigned and Integer has 16 bits here; the default is the signed 32-bit range. So 300 is
// refused for a Byte and accepted for an Integer, and 40000 is refused for an Integer.
bool numberFits(platform::db::FieldType type, qint64 n)
{
    switch (type) {
    case platform::db::FieldType::Byte: return n >= 0 && n <= 255;
    case platform::db::FieldType::Integer: return n >= -32768 && n <= 32767;
    default: return n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
    }
}

// One record's values by field, checked against the kind's columns and the table's fields.
using Record = std::map<QString, QVariant>;

// Throws Refusal at the first fault, so a returned record has a value for each column but the
// first and can be read with at() later.
Record parseRecord(Kind kind, const Line& line, const std::map<QString, FieldLimit>& limits)
{
    const std::vector<Column>& cols = columns(kind);
    const std::vector<Item> items = split_line(line.text);
    auto refuse = [&](const QString& why) -> Refusal {
        return {QStringLiteral("Line %1: %2 Nothing was imported.").arg(line.number).arg(why)};
    };
    // A file cut off inside its last record can still split into the right number of items (cut
    // right after a digit of the last number): without its line end the record is not whole.
    if (!line.ended)
        throw refuse(QStringLiteral("the %1 record ends without its line end: the file is cut short.").arg(noun(kind)));
    if (items.size() != cols.size())
        throw refuse(QStringLiteral("a %1 record has %2 items where %3 are expected.")
                         .arg(noun(kind))
                         .arg(items.size())
                         .arg(cols.size()));
    // Allows an optional minus and the digits 0 to 9, nothing else: "+5", " 5" and "5.0" fail.
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
    Record r;
    // Starts at 1 because item 0 is the version, which import_text tests and which is not stored.
    for (size_t i = 1; i < cols.size(); ++i) {
        const Column& c = cols[i];
        const Item& item = items[i];
        // Only the unquoted null word means null; the same word in quotes is ordinary text, so a
        // record may really hold it.
        const bool null = !item.quoted && item.text.compare(kNullItem, Qt::CaseInsensitive) == 0;
        // May be end() when the table has no such field; the size and range checks are then passed
        // over.
        const auto limit = limits.find(c.field.toLower());
        switch (c.form) {
        // A null yes/no item is stored as false, never as null.
        case Form::YesNo:
            if (null || item.text.compare(QLatin1String("#FALSE#"), Qt::CaseInsensitive) == 0)
                r[c.field] = false;
            else if (item.text.compare(QLatin1String("#TRUE#"), Qt::CaseInsensitive) == 0)
                r[c.field] = true;
            else
                throw refuse(QStringLiteral("the item %1 (%2) is not #TRUE# or #FALSE#.").arg(i + 1).arg(c.header));
            break;
        case Form::Number: {
            if (null) {
                r[c.field] = QVariant();
                break;
            }
            // The pattern is tried first; toLongLong then clears ok for a run of digits too long
            // for 64 bits. A number in quotes is refused as well, even when its digits are right.
            bool ok = whole.match(item.text).hasMatch();
            const qint64 n = ok ? item.text.toLongLong(&ok) : 0;
            if (!ok || item.quoted)
                throw refuse(QStringLiteral("the item %1 (%2) is not a whole number.").arg(i + 1).arg(c.header));
            if (limit != limits.end() && !numberFits(limit->second.type, n))
                throw refuse(QStringLiteral("the item %1 (%2) is too large for its field.").arg(i + 1).arg(c.header));
            r[c.field] = n;
            break;
        }
        case Form::Text: {
            if (null) {
                r[c.field] = QVariant();
                break;
            }
            // Names are compared and stored without their outer blanks, so a re-import finds them.
            const bool isName = c.field == u"tw_name" || kind == Kind::Members;
            const QString value = isName ? item.text.trimmed() : item.text;
            if (limit != limits.end() && limit->second.type == platform::db::FieldType::Text
                && value.size() > limit->second.size)
                throw refuse(QStringLiteral("the item %1 (%2) is longer than its field of %3 characters.")
                                 .arg(i + 1)
                                 .arg(c.header)
                                 .arg(limit->second.size));
            r[c.field] = value;
            break;
        }
        }
        // Covers null, empty and all-blank names alike: a null QVariant gives an empty string, and
        // blanks were trimmed above. For members it applies to both columns.
        if ((c.field == u"tw_name" || kind == Kind::Members) && r[c.field].toString().isEmpty())
            throw refuse(QStringLiteral("the %1 record has no %2.").arg(noun(kind), c.header));
    }
    return r;
}

// The queries used here select a name or group column, so a valid result means that a row was
// found.
bool exists(platform::db::Database& db, const QString& sql, const QVariantList& params)
{
    return db.scalar(sql, params).isValid();
}

const QString kFindCarrier = QStringLiteral("select tw_name from tw_carriers where (tw_name = ?)");
const QString kFindRecipient = QStringLiteral("select tw_name from tw_recipients where (tw_name = ?)");

// Values in fixed win: a field present in both maps is left out of the first loop, so it is named
// only once in the statement. That is how tw_group follows the kind being imported, whatever the
// file says. Name, mark and value are appended together, which keeps the bindings in step.
void insertRow(platform::db::Database& db, const QString& table, const Record& r, const Record& fixed)
{
    QStringList names, marks;
    QVariantList values;
    for (const auto& [field, value] : r) {
        if (fixed.count(field))
            continue;
        names << field;
        marks << QStringLiteral("?");
        values << value;
    }
    for (const auto& [field, value] : fixed) {
        names << field;
        marks << QStringLiteral("?");
        values << value;
    }
    db.execute(QStringLiteral("insert into %1 (%2) values (%3)")
                   .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
               values);
}

// Deletes the first row of the table with the name; false when there is none.
bool deleteFirstNamed(platform::db::Database& db, const QString& table, const QString& name)
{
    // An aggregate without matching rows yields null, not an empty result, so both tests are
    // needed.
    const QVariant id = db.scalar(QStringLiteral("select min(rowid) from %1 where (tw_name = ?)").arg(table), {name});
    if (!id.isValid() || id.isNull())
        return false;
    db.execute(QStringLiteral("delete from %1 where rowid = ?").arg(table), {id});
    return true;
}

}  // namespace

std::vector<Line> read_lines(const QByteArray& bytes)
{
    std::vector<Line> out;
    const QString text = platform::decode_text_file(bytes);
    const QStringList parts = text.split(QLatin1Char('\n'));
    int number = 0;
    for (QString l : parts) {
        ++number;
        // Only the piece after the last LF has no line end; a lone CR there is half of one.
        const bool ended = number < parts.size();
        if (ended && l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (!l.trimmed().isEmpty())
            out.push_back({number, l, ended});
    }
    return out;
}

ImportOutcome import_text(platform::db::Database& db, Kind kind, const QString& path, bool overwrite)
{
    ImportOutcome out;
    if (path.isEmpty())
        return out;
    if (!QFileInfo(path).isFile()) {
        out.title = QStringLiteral("File Not Found");
        out.message = QStringLiteral("That file does not exist");
        return out;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes) {
        out.title = kImportError;
        out.message = QStringLiteral("The file cannot be read. Nothing was imported.");
        return out;
    }
    std::vector<Line> lines = read_lines(f.readAll());
    f.close();

    // The version test: line 1 may be the header, the first record carries the version.
    if (!lines.empty()
        && split_line(lines.front().text).front().text.trimmed().compare(QLatin1String("version"), Qt::CaseInsensitive)
            == 0)
        lines.erase(lines.begin());
    // Takes the leading digits of the first item: "500" and "500.0" pass, "5001" does not. A file
    // with no records skips this test and ends as an import of 0 records.
    if (!lines.empty()) {
        static const QRegularExpression leading(QStringLiteral("^\\s*(-?[0-9]+)"));
        const auto m = leading.match(split_line(lines.front().text).front().text);
        if (!m.hasMatch() || m.captured(1).toLongLong() != 500) {
            out.title = QStringLiteral("Version Mismatch");
            out.message = QStringLiteral("Import file version mismatch");
            return out;
        }
    }

    std::vector<Record> records;
    try {
        const auto limits = limitsOf(db, table_of(kind));
        for (const Line& l : lines)
            records.push_back(parseRecord(kind, l, limits));
    } catch (const Refusal& r) {
        out.title = kImportError;
        out.message = r.text;
        return out;
    } catch (const platform::TwError& e) {
        out.title = kImportError;
        out.message = QStringLiteral("Error importing records: %1 Nothing was imported.").arg(e.description());
        return out;
    }

    try {
        platform::db::Transaction tx(db);
        // The deletions need a loop of their own. Done while inserting, the line for sales and bob
        // would remove the sales and ann pair written just before. A group named on several lines
        // is simply deleted again without effect.
        if (kind == Kind::Members && overwrite) {
            // Every group the file names loses its members first.
            for (const Record& r : records)
                db.execute(QStringLiteral("delete from tw_groups where (tw_group = ?)"),
                           {r.at(QStringLiteral("tw_group"))});
        }
        for (const Record& r : records) {
            switch (kind) {
            // The new row is inserted after the old one is deleted, not updated in place, so
            // fields the file does not carry are not kept from the old row.
            case Kind::Carriers: {
                const QString name = r.at(QStringLiteral("tw_name")).toString();
                const bool found = exists(db, kFindCarrier, {name});
                if (found && !overwrite) {
                    ++out.skipped;
                    break;
                }
                if (found)
                    deleteFirstNamed(db, QStringLiteral("tw_carriers"), name);
                insertRow(db, QStringLiteral("tw_carriers"), r, {{QStringLiteral("tw_retries"), 0}});
                ++out.imported;
                break;
            }
            case Kind::Recipients:
            case Kind::Groups: {
                const bool group = kind == Kind::Groups;
                const QVariant carrier = r.at(QStringLiteral("tw_carrier"));
                // Only recipients must name a known carrier; groups are taken without this check.
                if (!group && !exists(db, kFindCarrier, {carrier.toString().trimmed()})) {
                    ++out.skipped;
                    break;
                }
                const QString name = r.at(QStringLiteral("tw_name")).toString();
                // Recipients and groups share this table, so a group can meet a recipient of the
                // same name; overwrite then replaces it.
                const bool found = exists(db, kFindRecipient, {name});
                if (found && !overwrite) {
                    ++out.skipped;
                    break;
                }
                if (found)
                    deleteFirstNamed(db, QStringLiteral("tw_recipients"), name);
                insertRow(db, QStringLiteral("tw_recipients"), r, {{QStringLiteral("tw_group"), group}});
                ++out.imported;
                break;
            }
            case Kind::Members: {
                const QVariant g = r.at(QStringLiteral("tw_group"));
                const QVariant m = r.at(QStringLiteral("tw_recipient"));
                // Both names are looked up in tw_recipients, which holds groups too, so a group
                // may itself be a member.
                if (!exists(db, kFindRecipient, {g}) || !exists(db, kFindRecipient, {m})) {
                    ++out.skipped;
                    break;
                }
                if (exists(db,
                           QStringLiteral("select tw_group from tw_groups where (tw_group = ? and tw_recipient = ?)"),
                           {g, m})) {
                    // With overwrite the group was emptied above, so a pair found here came from
                    // an earlier line of this file and counts as imported without a second row.
                    // Otherwise the pair counts as skipped.
                    overwrite ? ++out.imported : ++out.skipped;
                    break;
                }
                db.execute(QStringLiteral("insert into tw_groups (tw_group, tw_recipient) values (?, ?)"), {g, m});
                ++out.imported;
                break;
            }
            }
        }
        tx.commit();
        out.changed = true;
    } catch (const platform::TwError& e) {
        // Clears the counters gathered before the error, since the rows they counted were not
        // committed.
        out = {};
        out.title = kImportError;
        out.message = QStringLiteral("Error importing records: %1 Nothing was imported.").arg(e.description());
        return out;
    }
    platform::do_events();
    const QString n = noun(kind);
    out.title = QStringLiteral("Import Complete");
    out.message =
        QStringLiteral(" %1 %2 records imported, %3 %2 records skipped.").arg(out.imported).arg(n).arg(out.skipped);
    return out;
}

}  // namespace exchange
