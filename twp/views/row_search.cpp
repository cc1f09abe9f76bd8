#include "twp/views/row_search.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "twp/core/sort_proxy.h"

#include <QDate>
#include <QSet>
#include <QStringList>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>

namespace views {

namespace {

const char* const kFunction = "twp_row_holds";

enum class CellForm {
    Stored,  // shown as stored
    OneLine,  // the stored text with tabs and line ends as blanks
    Date,  // a date's text: only a search text made of date characters can be in it
    Other,  // what the column's display makes of it
};

// A value as the table model reads it (see table_model.cpp).
QVariant stored_value(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return qlonglong(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_BLOB: return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    default: return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

// Stored dates whose texts hold every character a date's text can show: each digit, each month,
// each day of the week, morning and afternoon.
QStringList sample_dates()
{
    QStringList out;
    for (int i = 0; i < 31; ++i) {
        const QDate d(1990 + i, 1 + i % 12, 1 + i % 28);
        const QTime t(i % 24, (i * 7) % 60, (i * 13) % 60);
        out << d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
    }
    for (int day = 1; day <= 7; ++day)
        out << QStringLiteral("2024-01-%1 00:00:00").arg(day, 2, 10, QLatin1Char('0'));
    return out;
}

// A lookup table of the model's query in memory, its keys folded as NOCASE folds them.
struct Lookup {
    std::string function;
    std::unordered_map<std::string, std::string> values;

    static void fold(const unsigned char* p, int n, std::string& out)
    {
        out.resize(size_t(n));
        for (int k = 0; k < n; ++k)
            out[size_t(k)] = char(p[k] >= 'A' && p[k] <= 'Z' ? p[k] - 'A' + 'a' : p[k]);
    }

    static void call(sqlite3_context* ctx, int, sqlite3_value** argv)
    {
        const auto* l = static_cast<const Lookup*>(sqlite3_user_data(ctx));
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        thread_local std::string key;
        fold(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]), key);
        const auto it = l->values.find(key);
        if (it == l->values.end())
            sqlite3_result_null(ctx);
        else  // the table outlives every statement that calls it
            sqlite3_result_text(ctx, it->second.data(), int(it->second.size()), SQLITE_STATIC);
    }
};

}  // namespace

struct RowMatcher::Impl {
    const core::TableModel& model;
    std::vector<int> shown;
    std::vector<CellForm> forms;
    QString wanted;  // the search text in lower case
    std::string wanted_utf8;
    // Every cell can be tested on its own and the date cells passed over: the text holds no tab
    // (so it cannot run from one cell into the next) and a character no date shows.
    bool by_cell = false;
    sqlite3* registered = nullptr;
    std::vector<std::unique_ptr<Lookup>> lookups;

    // The query's lookups read from its database and offered to SQL on its connection.
    void register_lookups(sqlite3* db)
    {
        for (const core::TableLookup& l : model.query().lookups) {
            auto table = std::make_unique<Lookup>();
            table->function = l.function.toStdString();
            platform::trapped(model.query().procedure, [&] {
                table->values.clear();
                std::string key;
                platform::db::Recordset r = model.database().query(l.sql);
                for (; !r.eof(); r.moveNext()) {
                    if (r.value(0).isNull() || !r.value(0).isValid())
                        continue;
                    const QByteArray k = r.value(0).toString().toUtf8();
                    Lookup::fold(reinterpret_cast<const unsigned char*>(k.constData()), int(k.size()), key);
                    table->values.try_emplace(key, r.value(1).toString().toStdString());  // the first row wins
                }
            });
            sqlite3_create_function_v2(db, table->function.c_str(), 1, SQLITE_UTF8, table.get(), &Lookup::call, nullptr,
                                       nullptr, nullptr);
            lookups.push_back(std::move(table));
        }
    }

    QString shown_text(size_t i, const QVariant& stored) const { return model.shown(shown[i], stored).toString(); }

    bool whole_row(const std::function<QVariant(size_t)>& stored) const
    {
        QStringList cells;
        for (size_t i = 0; i < shown.size(); ++i)
            cells << shown_text(i, stored(i));
        const QString text = cells.join(QLatin1Char('\t'));
        return !text.isEmpty() && text.toLower().contains(wanted);
    }

    // One cell in SQLite's hands: ASCII text is folded and searched as bytes, other text as the
    // list would show it.
    bool cell_holds(size_t i, sqlite3_value* v, std::string& buffer) const
    {
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL)
            return false;  // an empty text holds no text but the empty one
        if (forms[i] == CellForm::Other || type == SQLITE_FLOAT || type == SQLITE_BLOB)
            return shown_text(i, stored_value(v)).toLower().contains(wanted);
        const auto* p = sqlite3_value_text(v);
        const int n = sqlite3_value_bytes(v);
        buffer.resize(size_t(n));
        const bool one_line = forms[i] == CellForm::OneLine;
        for (int k = 0; k < n; ++k) {
            unsigned char c = p[k];
            if (c >= 0x80) {
                const QString text = QString::fromUtf8(reinterpret_cast<const char*>(p), n);
                return shown_text(i, text).toLower().contains(wanted);
            }
            if (one_line && (c == '\t' || c == '\r' || c == '\n'))
                c = ' ';
            else if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            buffer[size_t(k)] = char(c);
        }
        return std::string_view(buffer).find(wanted_utf8) != std::string_view::npos;
    }

    bool holds(int argc, sqlite3_value** argv) const
    {
        if (size_t(argc) != shown.size())
            return false;
        if (!by_cell)
            return whole_row([&](size_t i) { return stored_value(argv[i]); });
        thread_local std::string buffer;
        for (size_t i = 0; i < shown.size(); ++i)
            if (forms[i] != CellForm::Date && cell_holds(i, argv[i], buffer))
                return true;
        return false;
    }

    static void call(sqlite3_context* ctx, int argc, sqlite3_value** argv)
    {
        const auto* m = static_cast<const Impl*>(sqlite3_user_data(ctx));
        sqlite3_result_int(ctx, m->holds(argc, argv) ? 1 : 0);
    }
};

RowMatcher::RowMatcher(const core::TableModel& model, std::vector<int> shown, const QString& needle)
    : m(new Impl{model, std::move(shown), {}, needle.toLower(), {}, false, nullptr, {}})
{
    m->wanted_utf8 = m->wanted.toStdString();
    QSet<QChar> date_chars;
    for (int c : m->shown) {
        const core::TableColumn& col = model.column(c);
        CellForm form = CellForm::Stored;
        if (col.kind == core::SortKind::Date && col.display) {
            form = CellForm::Date;
            static const QStringList samples = sample_dates();
            for (const QString& s : samples)
                for (QChar ch : model.shown(c, s).toString().toLower())
                    date_chars.insert(ch);
        } else if (col.one_line) {
            form = CellForm::OneLine;
        } else if (col.display) {
            form = CellForm::Other;
        }
        m->forms.push_back(form);
    }
    bool date_like = true;
    for (QChar ch : m->wanted)
        date_like = date_like && date_chars.contains(ch);
    m->by_cell = !m->wanted.isEmpty() && !m->wanted.contains(QLatin1Char('\t')) && !date_like;
}

RowMatcher::~RowMatcher()
{
    if (!m->registered)
        return;
    sqlite3_create_function_v2(m->registered, kFunction, -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (const auto& l : m->lookups)
        sqlite3_create_function_v2(m->registered, l->function.c_str(), 1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
}

bool RowMatcher::matches(const core::TableModel::Row& row) const
{
    return m->whole_row([&](size_t i) { return row[size_t(m->shown[i])]; });
}

core::TableModel::Condition RowMatcher::condition() const
{
    if (!m->registered) {
        sqlite3* db = m->model.database().handle();
        sqlite3_create_function_v2(db, kFunction, -1, SQLITE_UTF8, m.get(), &Impl::call, nullptr, nullptr, nullptr);
        m->registered = db;
        m->register_lookups(db);
    }
    QStringList args;
    for (int c : m->shown) {
        const core::TableColumn& col = m->model.column(c);
        args << (col.search_sql.isEmpty() ? col.sql : col.search_sql);
    }
    return {QLatin1String(kFunction) + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QStringLiteral(") <> 0"),
            {}};
}

FindResult find_in_table(core::SortProxy& proxy, const std::vector<int>& shown, int selected, const QString& needle,
                         FindDirection direction, const std::function<bool(double)>& tick)
{
    core::TableModel* table = proxy.table();
    if (!table)
        return {};
    const RowMatcher matcher(*table, shown, needle);
    const bool next = direction == FindDirection::Next;
    const int step = next ? 1 : -1;
    int start = selected >= 0 ? selected + step : (next ? 0 : proxy.rowCount() - 1);
    for (;;) {
        // The rows the list holds, as it shows them.
        const int count = proxy.rowCount();
        const int generation = table->generation();
        int since_tick = 0;
        for (int row = start; row >= 0 && row < count; row += step) {
            const int source = proxy.mapToSource(proxy.index(row, 0)).row();
            core::TableModel::Row cells(size_t(table->columnCount()));
            for (int c : shown)
                cells[size_t(c)] = table->value(source, c);
            if (matcher.matches(cells))
                return {FindEnd::Found, row};
            if (++since_tick == 4096 && tick) {
                since_tick = 0;
                const double share = double(std::abs(row - start) + 1) / double(next ? count - start : start + 1);
                if (!tick(share) || proxy.rowCount() < count || table->generation() != generation)
                    return {FindEnd::Stopped, -1};
            }
        }
        // Then the rows not read yet that lie that way: after those held, or before them when Find
        // moved the rows held down the list.
        if (next ? !table->canFetchMore({}) : !table->can_fetch_earlier())
            return {};
        const int found = table->fetch_to_match([&](const core::TableModel::Row& r) { return matcher.matches(r); },
                                                matcher.condition(), tick, !next);
        if (found == core::TableModel::kMoreHeld) {
            // The list read more rows meanwhile (as it scrolled): those first, then on beyond them.
            start = count;
            continue;
        }
        if (found == core::TableModel::kStopped)
            return {FindEnd::Stopped, -1};
        if (found < 0)
            return {};
        return {FindEnd::Found, proxy.mapFromSource(table->index(found, 0)).row()};
    }
}

}  // namespace views
