#pragma once
// Translation of the desktop-database SQL dialect the programs write into SQLite's.
//
// The translator works on tokens, so text inside string literals is never changed except for the
// wildcards of a LIKE pattern. What it rewrites:
//   PARAMETERS a type, b type; ...   -> the clause is dropped; [a] / a become ?1, ?2 ... bound in order
//   #m/d/yyyy h:m:s#                  -> 'yyyy-mm-dd hh:mm:ss' (a time alone falls on 1899-12-30)
//   "text"                            -> 'text'
//   [name]                            -> "name"
//   a & b                             -> a || b
//   True / False                      -> -1 / 0
//   a Mod b                           -> a % b
//   SELECT TOP n ...                  -> SELECT ... LIMIT n
//   LIKE 'A*b?'                       -> LIKE 'A%b_' ESCAPE '\'  (parameters after LIKE are marked
//                                        so their bound values get the same treatment)
#include <QSet>
#include <QString>
#include <QStringList>

namespace platform::db {

struct Translation {
    QString sql;
    QStringList parameterNames;  // PARAMETERS clause, in declaration order
    QStringList parameterTypes;  // their declared types, lower case ("text", "long", "datetime"...)
    QSet<int> likeParameters;  // 0-based positions of parameters used as LIKE patterns
};

// Raises DbError(Other) on a malformed date literal or PARAMETERS clause.
Translation translateJet(const QString& jetSql);

// A LIKE pattern with * and ? wildcards ([*] and [?] stand for themselves), as a SQLite LIKE
// pattern for ESCAPE '\'.
QString likePattern(const QString& jetPattern);

// The inside of a #...# literal as stored text, or an empty string when it is no date.
QString jetDateLiteral(const QString& inside);

// Words of a translated statement at the outermost level (outside parentheses, literals and quoted
// names), upper-cased, with commas as ","; used to tell whether a query reads a single table.
QStringList topLevelWords(const QString& sqliteSql);

}  // namespace platform::db
