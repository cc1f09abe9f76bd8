// The rows of a Send: one per picked entry under one transaction number, their fields, the
// schedule, the text rules, and that a failing write leaves nothing behind.
#include "tests/mainwin/mainwin_fixture.h"
#include "twp/mainwin/send_rows.h"

using namespace core;
using namespace mainwin;
using mainwin_test::MainwinDb;
using mainwin_test::MessageRow;
using core::RecipientListItem;

namespace {

// Takes a Send from the checks on its input to the rows it stores. The first cases try the
// refusal, line break and trimming rules on plain strings. The others build picked entries with
// the two helpers, pass them to queue_send with a schedule, a retry interval and a source of
// transaction numbers, and read the stored rows back through the fixture. Rows are compared with
// the fixture's clock, so the clock must not move between the send and the comparison.
RecipientListItem entry(const QString& name, std::optional<int> priority = 0, bool group = false)
{
    return core::make_recipient_item(name, QString(), group, false, priority, false);
}

RecipientListItem adhoc(const QString& name, const QString& pin)
{
    // The directory priority is 7 so that it can be told from the 0 a pick must be stored with.
    return core::make_adhoc_pick(core::make_recipient_item(name, "", false, true, 7, false), pin);
}

TEST(SendChecks, RecipientsAreCheckedBeforeTheText)
{
    // With no recipient the answer is the same whether or not there is text, so a Send lacking
    // both is refused for its recipients.
    EXPECT_EQ(check_send(0, ""), SendRefusal::NoRecipient);
    EXPECT_EQ(check_send(0, "hello"), SendRefusal::NoRecipient);
    EXPECT_EQ(check_send(1, "    "), SendRefusal::NoMessage);
    EXPECT_EQ(check_send(2, " x "), SendRefusal::None);
    // Only blanks make a text empty: a tab or a line break is something to send.
    EXPECT_EQ(check_send(1, " \t "), SendRefusal::None);
    EXPECT_EQ(check_send(1, "\n"), SendRefusal::None);
}

TEST(SendChecks, TextIsStoredWithCrLfAndCountedAsStored)
{
    struct Case {
        QString typed;
        QString stored;
    };
    // The length is that of the stored form: "one\ntwo" is 7 characters typed and 8 stored, and
    // two bare line feeds count as 4.
    const Case cases[] = {
        {"one\ntwo", "one\r\ntwo"}, {"a\r\nb", "a\r\nb"},  // already CR LF: not doubled
        {"a\rb", "a\r\nb"},         {"\n\n", "\r\n\r\n"}, {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stored_message_text(c.typed), c.stored) << c.typed.toStdString();
        EXPECT_EQ(stored_message_length(c.typed), c.stored.size()) << c.typed.toStdString();
    }
    // Cutting back to a limit: a line break is worth two.
    EXPECT_EQ(chars_over_limit("abc", 2), 2);
    EXPECT_EQ(chars_over_limit("ab\n", 1), 1);
    // The second argument is the excess in stored characters, the result the number of typed
    // characters to drop from the end. For "ab\n" with 3 too many, the line break frees two and
    // the b one, so 2 go. The result stops at the length of the text, as the next case shows.
    EXPECT_EQ(chars_over_limit("ab\n", 3), 2);
    EXPECT_EQ(chars_over_limit("ab", 9), 2);
    EXPECT_EQ(chars_over_limit("ab", 0), 0);
}

TEST(SendChecks, TextIsTrimmedOfBlanksAndCutTo6000)
{
    EXPECT_EQ(prepare_message_text("  hi there  "), "hi there");
    // Tabs and line breaks are not blanks: they stay, the line breaks as CR LF.
    EXPECT_EQ(prepare_message_text(" \tline one\nline two\n "), "\tline one\r\nline two\r\n");
    const QString long_text = QString(6001, 'a');
    EXPECT_EQ(prepare_message_text(long_text), QString(6000, 'a'));
    // The cut can leave a blank at the end, which goes too.
    const QString cut_at_blank = QString(5999, 'b') + "  tail";
    // 5999 letters and two blanks put the cut at 6000 just after the first blank, so trimming has
    // to happen again after cutting.
    EXPECT_EQ(prepare_message_text(cut_at_blank), QString(5999, 'b'));
    // Blanks go before the cut as well: cutting these 6006 characters first would keep three
    // leading blanks and lose three letters.
    EXPECT_EQ(prepare_message_text("   " + QString(6000, 'c') + "   "), QString(6000, 'c'));
}

class SendRows : public MainwinDb {
protected:
    long next = 500;
    // Counts up before returning, so the first number a test draws is 501. The fixture is built
    // anew for each test, which restarts the count.
    std::function<long()> draw = [this] { return ++next; };
};

TEST_F(SendRows, OneRowPerEntryUnderOneTransaction)
{
    db().execute(
        "UPDATE tw_settings SET tw_value = '30' WHERE tw_category = 'connector' AND tw_name = 'retry_interval'");
    // The entries differ on purpose: capitals in names are stored in lower case, the address loses
    // its outer blanks, and a missing priority is stored as 0, not as null.
    const std::vector<RecipientListItem> entries{entry("Alice", 5), entry("OPS", 2, true), adhoc("Field", " 555 1212 "),
                                                 entry("bob", std::nullopt)};
    const auto tx = queue_send(db(), entries, "  Server down  ", core::ScheduleState{}, 30, draw);
    EXPECT_EQ(tx, 501);

    const QDateTime now = clock.now();
    const auto r = rows();
    ASSERT_EQ(r.size(), 4u);
    const QStringList names{"alice", "ops", "field", "bob"};
    const QStringList pins{"", "", "555 1212", ""};
    const QList<qint64> priorities{5, 2, 0, 0};
    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(names[int(i)].toStdString());
        EXPECT_EQ(r[i].recipient, names[int(i)]);
        EXPECT_EQ(r[i].pin, pins[int(i)]);
        EXPECT_EQ(r[i].message, "Server down");
        EXPECT_EQ(r[i].carrier, "");
        EXPECT_EQ(r[i].from, "");
        EXPECT_FALSE(r[i].sent || r[i].error || r[i].scheduled);
        EXPECT_EQ(r[i].requested, now);
        EXPECT_EQ(r[i].repeat_stop, now);
        EXPECT_EQ(r[i].interval, 0);
        EXPECT_EQ(r[i].retries, 0);
        // The last try is set one retry interval back, here the 30 passed to queue_send, although
        // nothing has been tried yet and retries is 0.
        EXPECT_EQ(r[i].last_try, now.addSecs(-30));
        EXPECT_EQ(r[i].transaction, 501);
        ASSERT_TRUE(r[i].priority.has_value());
        EXPECT_EQ(*r[i].priority, priorities[int(i)]);
    }
}

TEST_F(SendRows, TheSameAdhocRecipientTwiceKeepsEachAddress)
{
    // Entries with the same name are not merged; only the address tells the two rows apart.
    queue_send(db(), {adhoc("field", "111"), adhoc("field", "222")}, "x", {}, 15, draw);
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].pin, "111");
    EXPECT_EQ(r[1].pin, "222");
    EXPECT_EQ(r[0].recipient, "field");
    EXPECT_EQ(r[1].recipient, "field");
    EXPECT_EQ(*r[0].priority, 0);
    EXPECT_EQ(r[0].transaction, r[1].transaction);
}

TEST_F(SendRows, TheScheduleGoesIntoEveryRow)
{
    struct Case {
        const char* what;
        bool deferred, repeating;
        QDateTime requested, stop;
        qint64 interval;
    };
    const QDateTime now = clock.now();
    const QDateTime start(QDate(2024, 3, 6), QTime(8, 30));
    const QDateTime stop(QDate(2024, 3, 9), QTime(17, 0));
    // Every case gets the same start, stop and interval of 90; the two flags decide what counts.
    // Deferred alone takes start and stop but stores interval 0, repeating alone takes stop and
    // interval but starts now, and with neither both times are now.
    const std::vector<Case> cases{
        {"now", false, false, now, now, 0},
        {"later", true, false, start, stop, 0},
        {"repeating", true, true, start, stop, 90},
        // The queue views' Copy can hold a repeat whose start does not count.
        {"repeat from now", false, true, now, stop, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database, so without this the second case would find four rows.
        db().execute("DELETE FROM tw_messages");
        core::ScheduleState s;
        s.start = start;
        s.stop = stop;
        s.interval = 90;
        s.deferred = c.deferred;
        s.repeating = c.repeating;
        s.set = true;
        queue_send(db(), {entry("alice"), entry("bob")}, "m", s, 15, draw);
        const auto r = rows();
        ASSERT_EQ(r.size(), 2u);
        for (const MessageRow& m : r) {
            EXPECT_EQ(m.requested, c.requested);
            EXPECT_EQ(m.repeat_stop, c.stop);
            EXPECT_EQ(m.interval, c.interval);
        }
    }
}

TEST_F(SendRows, OutsideTextIsStoredAsTyped)
{
    // There are no outer blanks or line breaks here, so trimming and the CR LF rule change nothing
    // and the text must come back character for character.
    const QString text = "It's \"down\" | '; DROP TABLE tw_messages; -- & Chr(34) #1/1/2020#";
    queue_send(db(), {entry("o'brien")}, text, {}, 15, draw);
    const auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].message, text);
    EXPECT_EQ(r[0].recipient, "o'brien");
}

TEST_F(SendRows, AFailingRowLeavesNoRowOfTheSend)
{
    // A short name longer than the field refuses the second row: the first goes too.
    const std::vector<RecipientListItem> entries{entry("alice"), entry(QString(41, 'x')), entry("bob")};
    // The failure leaves queue_send as ProgramExit, not as a return value. The good entry must
    // stand before the bad one, or there would be no written row to take back.
    EXPECT_THROW(queue_send(db(), entries, "m", {}, 15, draw), platform::ProgramExit);
    EXPECT_TRUE(rows().empty());
}

TEST_F(SendRows, LongTextIsCut)
{
    // The text goes in uncut, which shows that queue_send applies the limit itself and does not
    // rely on its caller.
    queue_send(db(), {entry("alice")}, QString(6001, 'z'), {}, 15, draw);
    EXPECT_EQ(rows().at(0).message, QString(6000, 'z'));
}

}  // namespace
