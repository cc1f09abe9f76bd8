/*
 * Sets up a temporary database with a few carriers, recipients and messages, and runs the report
 * builder over it. A test fills in options for a report type, may narrow them to some entries, and
 * then sends the report either to the recording control or to a text file. Both ways go through
 * build_report and differ only in the output they hand it. Rows on the control are flattened to
 * short strings, while file bytes can be held against a stored expected file. The clock and
 * default locale are fixed for the length of each test, so times and formats do not depend on the
 * machine.
 */
#pragma once
// A small directory and message history for the report tests, and the report runs they make: the
// rows a builder puts on the recording control as short texts, or the bytes of its file.
#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "twp/reports/report_build.h"
#include "twp/reports/report_document.h"
#include "twp/schema/create_database.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace reports_test {

using namespace reports;

inline QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// "B|0:Bob|3000:Successful": the row's items at their x, "B|" for a bold row, "C|" centred,
// "L|" underlined.
inline QStringList row_texts(const std::vector<Row>& rows)
{
    QStringList out;
    for (const Row& r : rows) {
        // The marks come in a fixed order, so a bold underlined row reads "B|L|0:Bob". A row
        // without marks or items gives an empty string.
        QString s;
        if (r.bold)
            s += "B|";
        if (r.centred)
            s += "C|";
        if (r.line_bottom)
            s += "L|";
        QStringList items;
        for (const Item& i : r.items)
            items << QString::number(i.x) + ":" + i.text;
        out << s + items.join("|");
    }
    return out;
}

class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The fixed time is on the same day as day_history and equals the end that options() sets.
        clock.set(at(2024, 3, 5, 18, 30, 0));
        platform::setClock(&clock);
        ASSERT_TRUE(dir.isValid());
        // The file must be created before it can be opened by the next line.
        schema::CreateNewGlobalDatabase(dir.path() + "/twp.mdb");
        db = platform::db::Database::open(dir.path() + "/twp.mdb");
        for (const char* t : {"tw_carriers", "tw_recipients", "tw_groups", "tw_messages"})
            db->execute(QString("DELETE FROM %1").arg(t));
        carrier("Mail", "eml", "mail.example", "");
        carrier("Pager.Net", "tap", "5551234", "1200,E,7,1");
        recipient("bob", "Bob Smith", "Mail", "bob@example.com");
        recipient("ann", "Ann O'Neil", "Pager.Net", "111");
        recipient("sales", "Sales", "", "", true);
        db->execute("insert into tw_groups (tw_group, tw_recipient) values ('sales', 'bob'), ('sales', 'ann')");
    }
    void TearDown() override
    {
        platform::setEndProgramThrows(false);
        // The global clock pointer refers to a member of this fixture, so it is cleared before
        // that member is destroyed.
        platform::setClock(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    void carrier(const QString& name, const QString& dial, const QString& phone, const QString& settings)
    {
        db->execute("insert into tw_carriers (tw_name, tw_dial_type, tw_phone_number, tw_modem_settings, tw_maxchars, "
                    "tw_message_limit) values (?, ?, ?, ?, 160, 3)",
                    {name, dial, phone, settings});
    }
    void recipient(const QString& name, const QString& full, const QString& carrier, const QString& id,
                   bool group = false, bool adHoc = false)
    {
        db->execute("insert into tw_recipients (tw_name, tw_full_name, tw_carrier, tw_id, tw_group, tw_ad_hoc, "
                    "tw_maxchars, tw_priority) values (?, ?, ?, ?, ?, ?, 160, 5)",
                    {name, full, carrier, id, group, adHoc});
    }
    // Callers fill this by position, so the order of the fields matters. The QVariant fields can
    // be left without a value, as day_history does for a message without text.
    struct Msg {
        QString recipient;
        QString carrier;
        QVariant pin;
        QVariant text;
        QDateTime requested;
        QVariant sent;  // a QDateTime; invalid: no sent time
        bool isSent = true;
        bool error = false;
        int interval = 0;
        QVariant stop;
    };
    void message(const Msg& m)
    {
        db->execute(
            "insert into tw_messages (tw_recipient, tw_carrier, tw_pin, tw_message, tw_date_time_requested, "
            "tw_date_time_sent, tw_sent, tw_error, tw_scheduled, tw_repeat_interval, tw_repeat_stop) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, false, ?, ?)",
            {m.recipient, m.carrier, m.pin, m.text, m.requested, m.sent, m.isSent, m.error, m.interval, m.stop});
    }
    // The day's history: two messages of Bob (one without text), one of Ann sent before its
    // requested time and failed, repeating.
    void day_history()
    {
        message({"bob", "Mail", "bob@example.com", "Hello, \"world\"", at(2024, 3, 5, 8), at(2024, 3, 5, 8, 1, 5)});
        // Sent at 8:59 for a requested 9:00, so the time from request to sending is minus one
        // minute; Bob's two messages took 65 and 30 seconds.
        message({"ann", "Pager.Net", "111", "Line1\r\nLine2", at(2024, 3, 5, 9), at(2024, 3, 5, 8, 59), true, true,
                 1530, at(2024, 3, 10)});
        message({"bob", "Mail", "bob@example.com", QVariant(), at(2024, 3, 5, 10), at(2024, 3, 5, 10, 0, 30)});
    }

    // Builds the choices a report type offers, none picked yet. Types 3, 13, 23 and 33 list
    // carriers by name; the others list recipients by full name, with 31 limited to people and 32
    // to groups.
    ReportOptions options(int type)
    {
        ReportOptions o;
        o.report_type = type;
        o.start = at(2024, 3, 5);
        o.end = at(2024, 3, 5, 18, 30);
        const bool carriers = type == 3 || type == 13 || type == 23 || type == 33;
        if (carriers) {
            for (platform::db::Cursor c = db->cursor("select tw_name from tw_carriers order by tw_name"); !c.eof();
                 c.moveNext())
                o.entries.push_back({c.text("tw_name"), c.text("tw_name"), false});
        } else {
            const char* where = type == 31 ? " where tw_group = false" : type == 32 ? " where tw_group = true" : "";
            for (platform::db::Cursor c =
                     db->cursor(QString("select tw_name, tw_full_name, tw_group from tw_recipients%1 order by "
                                        "tw_full_name")
                                    .arg(where));
                 !c.eof(); c.moveNext()) {
                // Types below 31 mix people and groups, so groups are marked: type 1 shows
                // "(G)Sales", type 32 plain "Sales". The key is "sales" in both.
                const QString mark = (type < 31 && c.flag("tw_group")) ? "(G)" : "";
                o.entries.push_back({mark + c.text("tw_full_name"), c.text("tw_name"), false});
            }
        }
        return o;
    }
    // Limits the report to the given entries. It compares keys, which are short names or carrier
    // names, not the labels shown. A key that matches nothing is skipped without a sign, and
    // earlier picks stay.
    static void pick(ReportOptions& o, std::initializer_list<const char*> keys)
    {
        o.all = false;
        for (PickEntry& e : o.entries)
            for (const char* k : keys)
                if (e.key == QLatin1String(k))
                    e.picked = true;
    }

    // Runs the builder into the recording control.
    DocumentControl& print(const ReportOptions& o)
    {
        // The control is shared by all runs in a test, so it is emptied first. The returned
        // reference is to that same control, and the next run replaces what it shows.
        control.ClearAll();
        ReportOutput out(control);
        // Counts the pacer's calls; the count goes on across runs and is not reset here.
        Pacer pace([this] { ++yields; });
        BuildContext ctx{*db, o, out, pace};
        build_report(ctx);
        return control;
    }
    QStringList body(const ReportOptions& o) { return row_texts(print(o).document().body); }
    // Runs the builder into a report text file and returns its bytes.
    QByteArray file(const ReportOptions& o)
    {
        const QString path = dir.path() + "/report.txt";
        ReportFile f(path);
        ReportOutput out(f);
        Pacer pace;
        // The caller's options are const, so the file flag is set on a copy.
        ReportOptions fo = o;
        fo.to_file = true;
        BuildContext ctx{*db, fo, out, pace};
        build_report(ctx);
        // The report has to be committed before it is read back from its path.
        f.commit();
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }
    static QByteArray expected(const QString& name)
    {
        QFile f(QStringLiteral(TW_SOURCE_DIR "/tests/reports/expected/") + name);
        // A missing file gives a text that names it, so the comparison fails with the cause in
        // view.
        if (!f.open(QIODevice::ReadOnly))
            return "<missing expected file " + name.toUtf8() + ">";
        // Kept with plain line ends in the tree; the report's own are CR LF.
        QByteArray b = f.readAll();
        // Two steps, so that a copy already holding CR LF is not doubled: "a\r\nb" becomes "a\nb"
        // and then "a\r\nb" again, where the second replace alone would give "a\r\r\nb".
        b.replace("\r\n", "\n");
        b.replace("\n", "\r\n");
        return b;
    }

    QTemporaryDir dir;
    platform::FakeClock clock;
    // Declared after the directory, so the database is closed before the directory is removed.
    std::unique_ptr<platform::db::Database> db;
    DocumentControl control;
    int yields = 0;
};

}  // namespace reports_test
