/*
 * Checks the translation of Jet SQL into SQLite's as plain text, without opening a database. One
 * test runs a table of input and expected output through translateJet. The others look at what
 * else the translation reports about its parameters, at the malformed texts it must refuse, and at
 * likePattern, which converts a LIKE pattern given by itself. A new rule of translation usually
 * needs just a new pair in the table.
 */
#include "db_fixture.h"

#include "platform/db/jet_sql.h"

using namespace platform::db;

namespace {

struct Case {
    // May be a fragment: several cases are a lone WHERE clause, so the translator cannot count on
    // a whole statement.
    const char* jet;
    // Compared character by character, so spacing and the case of untouched words count too: a
    // lower-case like stays lower-case.
    const char* sqlite;
};

// A parameter's number is its place in the PARAMETERS clause, not the order of use, and names
// match in any case: pName and [PNAME] both become ?1. The space in 5- -1 matters, as two hyphens
// together would start an SQL comment. ESCAPE follows the whole pattern, after the last joined
// piece, and its doubled backslash is a single one in the SQL. A bracketed star is a literal star,
// while % and _ gain a backslash because only SQLite treats them as wildcards.
const Case kCases[] = {
    // PARAMETERS clauses: numbered and named, bracketed or bare, declared types with sizes.
    {"PARAMETERS 0 text, 1 text, 2 text; INSERT INTO tw_settings (tw_category, tw_name, tw_value) VALUES ([0], [1], [2])",
     "INSERT INTO tw_settings (tw_category, tw_name, tw_value) VALUES (?1, ?2, ?3)"},
    {"PARAMETERS 0 binary, 1 binary, 2 binary, 3 long; UPDATE tw_presets SET tw_description = [0], tw_recipient = [1], "
     "tw_message = [2] WHERE (tw_index = [3])",
     "UPDATE tw_presets SET tw_description = ?1, tw_recipient = ?2, tw_message = ?3 WHERE (tw_index = ?4)"},
    {"PARAMETERS pName Text (40), [p Date] DateTime; SELECT * FROM t WHERE a = pName AND b < [p date] OR c = [PNAME]",
     "SELECT * FROM t WHERE a = ?1 AND b < ?2 OR c = ?1"},
    // A parameter name never replaces a qualified field name.
    {"PARAMETERS tw_name text; SELECT m.tw_name FROM m WHERE m.tw_name = tw_name",
     "SELECT m.tw_name FROM m WHERE m.tw_name = ?1"},
    // Date literals: date and time, date alone, time alone (on 1899-12-30), twelve-hour clock.
    {"SELECT * FROM m WHERE (m.tw_last_try < #3/5/2024 9:07:05#)",
     "SELECT * FROM m WHERE (m.tw_last_try < '2024-03-05 09:07:05')"},
    {"UPDATE m SET d = #12/31/2023#", "UPDATE m SET d = '2023-12-31 00:00:00'"},
    {"UPDATE m SET d = #8:30:00 PM#, e = #12:05 AM#",
     "UPDATE m SET d = '1899-12-30 20:30:00', e = '1899-12-30 00:05:00'"},
    {"UPDATE m SET d = #2024-02-29 23:59:59#", "UPDATE m SET d = '2024-02-29 23:59:59'"},
    // Concatenation, booleans, Mod.
    {"SELECT 'O' & Chr(39) & 'Neil' AS n", "SELECT 'O' || Chr(39) || 'Neil' AS n"},
    {"WHERE ((m.tw_sent = false) and (m.tw_scheduled = TRUE))", "WHERE ((m.tw_sent = 0) and (m.tw_scheduled = -1))"},
    {"SELECT a Mod 7, 5-True FROM t", "SELECT a % 7, 5- -1 FROM t"},
    // Brackets and double-quoted texts.
    {"SELECT [tw_name], [my field] FROM [tw_recipients]", "SELECT \"tw_name\", \"my field\" FROM \"tw_recipients\""},
    {"WHERE tw_name = \"O'Neil \"\"Jr\"\"\"", "WHERE tw_name = 'O''Neil \"Jr\"'"},
    // Nothing inside a literal changes.
    {"SELECT 'It''s True & #1/1/2000# [x] Mod * ?' FROM t", "SELECT 'It''s True & #1/1/2000# [x] Mod * ?' FROM t"},
    {"WHERE tw_name = 'a*b?'", "WHERE tw_name = 'a*b?'"},
    // LIKE patterns: wildcards, literal % _ and [*], patterns built with & and Chr().
    {"WHERE tw_name like '*ab?c*'", "WHERE tw_name like '%ab_c%' ESCAPE '\\'"},
    {"WHERE a LIKE '100%_x[*]' AND b = 1", "WHERE a LIKE '100\\%\\_x*' ESCAPE '\\' AND b = 1"},
    {"WHERE (tw_full_name like '*O' & Chr(39) & 'Neil*') and tw_group = false",
     "WHERE (tw_full_name like '%O' || Chr(39) || 'Neil%' ESCAPE '\\') and tw_group = 0"},
    {"PARAMETERS 0 text; SELECT * FROM t WHERE a NOT LIKE [0] ORDER BY a",
     "SELECT * FROM t WHERE a NOT LIKE ?1 ESCAPE '\\' ORDER BY a"},
    // TOP n becomes LIMIT n at the end of its own SELECT.
    {"SELECT TOP 5 tw_name FROM t ORDER BY tw_name", "SELECT tw_name FROM t ORDER BY tw_name LIMIT 5"},
    {"SELECT TOP 2 * FROM t;", "SELECT * FROM t LIMIT 2;"},
    {"SELECT a FROM t WHERE b IN (SELECT TOP 1 b FROM u ORDER BY c) AND d = 1",
     "SELECT a FROM t WHERE b IN (SELECT b FROM u ORDER BY c LIMIT 1) AND d = 1"},
    // Functions whose names are SQLite keywords.
    {"SELECT Left(a, 2), Right(a, 1), IsNull(b), a LEFT JOIN b",
     "SELECT \"Left\"(a, 2), \"Right\"(a, 1), \"IsNull\"(b), a LEFT JOIN b"},
    // Plain ? placeholders pass through.
    {"SELECT * FROM t WHERE a = ? AND b LIKE ?", "SELECT * FROM t WHERE a = ? AND b LIKE ? ESCAPE '\\'"},
};

TEST(Translate, TableOfCases)
{
    for (const Case& c : kCases) {
        // Names the failing input, since the loop goes on after a mismatch and one run can report
        // several.
        SCOPED_TRACE(c.jet);
        EXPECT_EQ(translateJet(QString::fromUtf8(c.jet)).sql, QString::fromUtf8(c.sqlite));
    }
}

TEST(Translate, ReportsParameterNamesTypesAndLikePositions)
{
    EXPECT_EQ(translateJet("PARAMETERS 0 long, [who] text; SELECT * FROM t WHERE a = [0]").parameterNames,
              (QStringList{"0", "who"}));
    // Positions in likeParameters count from 0 although the SQL numbers from ?1, so [1], written
    // as ?2, is reported as 1. The set is needed because a bound pattern is not in the text, where
    // its wildcards could be translated. A declared size is dropped from the type: text (40) gives
    // text.
    const Translation tr = translateJet("PARAMETERS 0 long, 1 text (40); SELECT * FROM t WHERE a = [0] AND b LIKE [1]");
    EXPECT_EQ(tr.parameterTypes, (QStringList{"long", "text"}));
    EXPECT_EQ(tr.likeParameters, (QSet<int>{1}));
    EXPECT_EQ(translateJet("SELECT * FROM t WHERE a = ? OR b LIKE ? OR c = ?").likeParameters, (QSet<int>{1}));
}

TEST(Translate, MalformedInputIsRefused)
{
    // Each text breaks a different rule: an impossible date, a word as a date, an unclosed quote,
    // an unclosed bracket, no semicolon after PARAMETERS, TOP without a number, and declared
    // parameters mixed with a plain question mark.
    for (const char* bad : {"SELECT #13/45/2024# FROM t", "SELECT #yesterday# FROM t", "SELECT 'open FROM t",
                            "SELECT [open FROM t", "PARAMETERS 0 text SELECT [0]", "SELECT TOP x a FROM t",
                            "PARAMETERS 0 text; SELECT [0] FROM t WHERE b = ?"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(twtest::conditionOf([&] { translateJet(QString::fromUtf8(bad)); }), Condition::Other);
    }
}

TEST(Translate, JetLikePatterns)
{
    EXPECT_EQ(likePattern("*a?b*"), "%a_b%");
    // The input ends in one backslash. It must be doubled, as the backslash is the escape
    // character of the result, and a lone one at the end would have nothing to escape.
    EXPECT_EQ(likePattern("50%_off\\"), "50\\%\\_off\\\\");
    EXPECT_EQ(likePattern("[*][?]x"), "*_x" == QString() ? QString() : QStringLiteral("*?x"));
}

}  // namespace
