/*
 * Converts a Jet or ACE database file into a database of this layer by running three command-line
 * programs and reading what they print. convertJetFile drives it: the table names come first, then
 * the schema text, which parseJetSchema turns into definitions, then each table's rows, which
 * copyRows inserts. All three programs go through runTool, which bounds time and output. Failures
 * it detects are thrown, so the commit is reached only after the last table was copied.
 */
#include "platform/db/jet_converter.h"

#include "platform/db/database.h"
#include "platform/db/sql_values.h"
#include "platform/db/statement.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <functional>

namespace platform::db {

namespace {

const QString kTables = QStringLiteral("mdb-tables");
const QString kSchema = QStringLiteral("mdb-schema");
const QString kJson = QStringLiteral("mdb-json");
// Passed to mdb-json for dates with and without a time. The result, such as 2024-03-05 14:07:09,
// fits the first pattern parseJetDate tries.
constexpr const char* kDateFormat = "%Y-%m-%d %H:%M:%S";

// An empty result means not found. With a folder set, the search path is not consulted.
QString toolPath(const JetTools& tools, const QString& name)
{
    if (!tools.folder.isEmpty()) {
        const QString p = tools.folder + QLatin1Char('/') + name;
        return QFile::exists(p) ? p : QString();
    }
    return QStandardPaths::findExecutable(name);
}

[[noreturn]] void fail(const QString& text) { throw DbError(Condition::Other, text); }

// Runs one tool, handing each line of its output to onLine as it arrives.
void runTool(const JetTools& tools, const QString& name, const QStringList& args,
             const std::function<void(const QByteArray&)>& onLine)
{
    const QString program = toolPath(tools, name);
    if (program.isEmpty())
        throw JetToolsMissing(QStringLiteral("The program %1 of the package %2 cannot be found.")
                                  .arg(name, QLatin1String(kJetToolsPackage)));
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(10000))
        throw JetToolsMissing(QStringLiteral("The program %1 cannot be started (%2).").arg(program, p.errorString()));
    // One limit for the whole run, including the time onLine spends on the lines.
    QDeadlineTimer deadline(tools.timeoutMs);
    QByteArray pending;
    qint64 total = 0;
    auto take = [&] {
        const QByteArray chunk = p.readAllStandardOutput();
        total += chunk.size();
        if (total > tools.maxOutputBytes) {
            p.kill();
            p.waitForFinished(5000);
            fail(QStringLiteral("%1 wrote more than %2 bytes.").arg(name).arg(tools.maxOutputBytes));
        }
        // A chunk may stop in the middle of a line: what follows the last newline stays in pending
        // until more arrives.
        pending += chunk;
        qsizetype at;
        while ((at = pending.indexOf('\n')) >= 0) {
            QByteArray line = pending.left(at);
            pending.remove(0, at + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            onLine(line);
        }
    };
    while (p.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            p.kill();
            p.waitForFinished(5000);
            fail(QStringLiteral("%1 did not finish within %2 seconds.").arg(name).arg(tools.timeoutMs / 1000));
        }
        // Waits at most a second at a time, so the deadline is tested again even when the program
        // prints nothing.
        p.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
        take();
    }
    // The process can end with output still unread, so read once more; a last line without a
    // newline is then handed over too.
    take();
    if (!pending.isEmpty())
        onLine(pending);
    // The outcome is known only after the lines were handed on, so a caller must not take them as
    // complete until this function returns.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("%1 failed: %2")
                 .arg(name, QString::fromLocal8Bit(p.readAllStandardError().left(500)).trimmed()));
}

// Turns one column of the schema text into a field. NOT NULL is removed first because the size
// pattern wants the closing parenthesis at the end: Text (50) NOT NULL becomes Text (50), then
// type Text and size 50. The entries of autoNumbers must be lower-case table.column, since that is
// how they are looked up.
FieldDef fieldOf(const QString& table, const QString& name, QString type, const QSet<QString>& autoNumbers)
{
    type.remove(QRegularExpression(QStringLiteral("\\bNOT NULL\\b"), QRegularExpression::CaseInsensitiveOption));
    type = type.trimmed();
    static const QRegularExpression sized(QStringLiteral(R"(^(.*?)\s*\(\s*(\d+)\s*\)$)"));
    int size = 0;
    if (const auto m = sized.match(type); m.hasMatch()) {
        type = m.captured(1).trimmed();
        size = m.captured(2).toInt();
    }
    const QString t = type.toLower();
    if (t == u"text")
        return {name, FieldType::Text, size > 0 ? size : 255};
    if (t == u"boolean")
        return {name, FieldType::Boolean, 0};
    if (t == u"byte")
        return {name, FieldType::Byte, 0};
    if (t == u"integer")
        return {name, FieldType::Integer, 0};
    if (t == u"long integer") {
        const bool isAuto = autoNumbers.contains((table + QLatin1Char('.') + name).toLower());
        return {name, isAuto ? FieldType::AutoLong : FieldType::Long, 0};
    }
    // Numeric (18, 2) holds a comma, so the size pattern leaves it whole; hence the test on the
    // start of the text.
    if (t == u"single" || t == u"double" || t == u"currency" || t.startsWith(u"numeric"))
        return {name, FieldType::Double, 0};
    if (t == u"datetime" || t == u"date" || t == u"date/time")
        return {name, FieldType::Date, 0};
    return {name, FieldType::Memo, 0};  // Memo/Hyperlink and what this system has no type for
}

QStringList bracketNames(const QString& list)
{
    QStringList out;
    static const QRegularExpression name(QStringLiteral(R"(\[([^\]]+)\])"));
    for (auto it = name.globalMatch(list); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

QDateTime parseJetDate(const QString& text)
{
    const QString s = text.trimmed();
    for (const char* f :
         {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "MM/dd/yy HH:mm:ss", "MM/dd/yyyy HH:mm:ss", "MM/dd/yy"}) {
        QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid()) {
            // Qt reads a two-digit year as 19xx: 03/05/24 10:00:00 comes out as 1924 and is moved
            // to 2024, while 03/05/45 10:00:00 stays in 1945. The test on the pattern leaves
            // four-digit years alone, so 1899-12-30 is kept.
            if (dt.date().year() < 1930 && QLatin1String(f).contains(QLatin1String("/yy ")))
                dt = dt.addYears(100);
            return dt;
        }
    }
    return {};
}

// A JSON value as the field's type wants it; an invalid QVariant for Null.
QVariant valueFor(const FieldDef& f, const QJsonValue& v, const QString& table)
{
    if (v.isNull() || v.isUndefined())
        return {};
    switch (f.type) {
    case FieldType::Boolean:
        if (v.isBool())
            return v.toBool();
        if (v.isDouble())
            return v.toDouble() != 0;
        // Text is true when it is the word true in any case or a number other than zero: -1 is
        // true, 0 is false.
        return v.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || (v.toString().toDouble() != 0);
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long:
    case FieldType::AutoLong: {
        if (v.isDouble())
            return qlonglong(v.toInteger());
        bool ok = false;
        const qlonglong n = v.toString().trimmed().toLongLong(&ok);
        // Text that does not parse, empty text included, stops the conversion instead of being
        // stored as 0.
        if (!ok)
            fail(QStringLiteral("The value '%1' of %2.%3 is not a whole number.").arg(v.toString(), table, f.name));
        return n;
    }
    case FieldType::Double: return v.isDouble() ? v.toDouble() : v.toString().trimmed().toDouble();
    case FieldType::Date: {
        const QDateTime dt = parseJetDate(v.toString());
        if (!dt.isValid())
            fail(QStringLiteral("The value '%1' of %2.%3 is not a date.").arg(v.toString(), table, f.name));
        return dt;
    }
    case FieldType::Text:
    case FieldType::Memo: return v.isString() ? v.toString() : v.toVariant().toString();
    }
    return {};
}

// Column, marker and bound value are matched by position alone, so all three must follow the order
// of t.fields.
void copyRows(Database& db, const TableDef& t, const QString& jetPath, const JetTools& tools)
{
    QStringList cols, marks;
    for (const FieldDef& f : t.fields) {
        cols << quoteName(f.name);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(quoteName(t.name), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // One statement for every row of the table, bound anew each time.
    Statement st(db.handle(), sql, db.path());
    runTool(tools, kJson,
            {QStringLiteral("-D"), QLatin1String(kDateFormat), QStringLiteral("-T"), QLatin1String(kDateFormat),
             jetPath, t.name},
            [&](const QByteArray& line) {
                if (line.trimmed().isEmpty())
                    return;
                QJsonParseError err;
                const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
                if (!doc.isObject())
                    fail(QStringLiteral("mdb-json wrote a row of %1 that cannot be read (%2).")
                             .arg(t.name, err.errorString()));
                const QJsonObject row = doc.object();
                for (int i = 0; i < int(t.fields.size()); ++i) {
                    // A field with no matching key leaves v as JSON null, which valueFor turns
                    // into an invalid QVariant. Every parameter is thus bound for each row, and no
                    // value of the row before is left in the statement.
                    QJsonValue v;
                    for (auto it = row.begin(); it != row.end(); ++it)
                        if (it.key().compare(t.fields[i].name, Qt::CaseInsensitive) == 0)
                            v = it.value();
                    st.bind(i + 1, valueFor(t.fields[i], v, t.name));
                }
                st.step();
                st.reset();
            });
}

}  // namespace

bool isJetFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The mark is 15 bytes long and starts at byte 4, hence 19. A shorter file gives a shorter
    // piece, which matches neither text.
    const QByteArray head = f.read(19);
    return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

bool jetToolsAvailable(const JetTools& tools)
{
    for (const QString& t : {kTables, kSchema, kJson})
        if (toolPath(tools, t).isEmpty())
            return false;
    return true;
}

// Reads the text line by line with open as its state: the table whose columns are being read, or
// null between tables. Index lines are recognised only while it is null and attach only to tables
// already read, so a table must come before its indexes.
std::vector<TableDef> parseJetSchema(const QString& schema, const QSet<QString>& autoNumbers)
{
    std::vector<TableDef> tables;
    static const QRegularExpression create(QStringLiteral(R"(^\s*CREATE\s+TABLE\s+\[([^\]]+)\])"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The type is matched lazily so that a trailing comma stays out of it: "[Name] Text (50),"
    // gives Name and Text (50).
    static const QRegularExpression column(QStringLiteral(R"(^\s*\[([^\]]+)\]\s+(.*?)\s*,?\s*$)"));
    static const QRegularExpression index(
        QStringLiteral(R"(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+\[([^\]]+)\]\s+ON\s+\[([^\]]+)\]\s*\((.*)\)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    TableDef* open = nullptr;
    for (const QString& raw : schema.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("--")) || line.isEmpty())
            continue;
        if (const auto m = create.match(line); m.hasMatch()) {
            tables.push_back({m.captured(1), {}, {}});
            // Points into the vector, whose next push_back may move the tables, so it is set anew
            // right after each one.
            open = &tables.back();
            continue;
        }
        if (open && line.startsWith(QLatin1Char(')'))) {
            open = nullptr;
            continue;
        }
        if (open) {
            if (const auto m = column.match(line); m.hasMatch())
                open->fields.push_back(fieldOf(open->name, m.captured(1), m.captured(2), autoNumbers));
            continue;
        }
        if (const auto m = index.match(line); m.hasMatch()) {
            for (TableDef& t : tables)
                if (t.name.compare(m.captured(2), Qt::CaseInsensitive) == 0)
                    // Plain indexes only: the layouts have neither keys nor unique indexes.
                    t.indexes.push_back({m.captured(1), bracketNames(m.captured(3)), false, false, {}});
        }
    }
    return tables;
}

void convertJetFile(const QString& jetPath, const QString& target, const JetTools& tools)
{
    if (!jetToolsAvailable(tools))
        throw JetToolsMissing(
            QStringLiteral("The programs of the package %1 (mdb-tables, mdb-schema, mdb-json) cannot be found.")
                .arg(QLatin1String(kJetToolsPackage)));
    QStringList names;
    runTool(tools, kTables, {QStringLiteral("-1"), jetPath}, [&](const QByteArray& line) {
        const QString n = QString::fromUtf8(line).trimmed();
        if (!n.isEmpty())
            names << n;
    });
    QString schemaText;
    runTool(tools, kSchema, {jetPath, QStringLiteral("access")},
            [&](const QByteArray& line) { schemaText += QString::fromUtf8(line) + QLatin1Char('\n'); });
    // The list from mdb-tables decides which tables are made and in what order. A described table
    // that is not listed is left out; a listed one without a description stops the conversion
    // before the target is created.
    std::vector<TableDef> wanted;
    const std::vector<TableDef> described = parseJetSchema(schemaText, tools.autoNumbers);
    for (const QString& n : names) {
        bool found = false;
        for (const TableDef& t : described)
            if (t.name.compare(n, Qt::CaseInsensitive) == 0) {
                wanted.push_back(t);
                found = true;
            }
        if (!found)
            fail(QStringLiteral("mdb-schema did not describe the table %1.").arg(n));
    }
    Database::create(target, wanted, [&](Database& db) {
        // One transaction spans all tables: an exception from any row leaves before commit(), and
        // SQLite need not commit each row by itself.
        db.begin();
        for (const TableDef& t : wanted)
            copyRows(db, t, jetPath, tools);
        db.commit();
    });
}

}  // namespace platform::db
