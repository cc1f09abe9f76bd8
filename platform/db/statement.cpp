#include "platform/db/statement.h"

#include "platform/db/sql_values.h"
#include "platform/db/sqlite_error.h"

#include <sqlite3.h>

namespace twdb {

Statement::Statement(sqlite3* db, const QString& sql, const QString& path) : m_db(db), m_path(path)
{
    const QByteArray u = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, u.constData(), int(u.size()), &m_st, &tail);
    if (rc != SQLITE_OK) {
        DbError e = sqliteError(db, rc, path);
        sqlite3_finalize(m_st);
        throw e;
    }
    if (!m_st) throw DbError(Condition::Other, QStringLiteral("Invalid SQL statement: the text is empty."));
    // One statement per call: text after it (other than blanks and ;) is refused rather than dropped.
    for (const char* p = tail; p && *p; ++p) {
        if (*p != ';' && !QChar(QLatin1Char(*p)).isSpace()) {
            sqlite3_finalize(m_st);
            m_st = nullptr;
            throw DbError(Condition::Other, QStringLiteral("Characters found after end of SQL statement."));
        }
    }
}

Statement::~Statement() { sqlite3_finalize(m_st); }

void Statement::bind(int index, const QVariant& v) { bindValue(m_st, index, v); }

void Statement::bind(const Translation& tr, const Params& params)
{
    const int placeholders = sqlite3_bind_parameter_count(m_st);
    if (!tr.parameterNames.isEmpty()) {
        const int declared = int(tr.parameterNames.size());
        if (params.size() < declared)
            throw DbError(Condition::Other, QStringLiteral("Too few parameters. Expected %1.").arg(declared));
        if (params.size() > declared)
            throw DbError(Condition::Other, QStringLiteral("Too many parameters. Expected %1.").arg(declared));
        for (int i = 0; i < declared && i < placeholders; ++i)
            bindValue(m_st, i + 1, coerceToParameterType(params[i], tr.parameterTypes[i]), tr.likeParameters.contains(i));
        return;
    }
    if (params.size() != placeholders)
        throw DbError(Condition::Other, QStringLiteral("Wrong number of parameters: %1 given, %2 expected.")
                                            .arg(params.size())
                                            .arg(placeholders));
    for (int i = 0; i < placeholders; ++i) bindValue(m_st, i + 1, params[i], tr.likeParameters.contains(i));
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw sqliteError(m_db, rc, m_path);
}

int Statement::columnCount() const { return sqlite3_column_count(m_st); }

}  // namespace twdb
