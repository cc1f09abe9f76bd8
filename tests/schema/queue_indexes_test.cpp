// The extra indexes of tw_messages: built with a new database, added to an existing one at open,
// never twice, and only where the fields they cover exist.
#include "common/queue_indexes.h"
#include "global_table.h"
#include "platform/db/database.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "twp/schema/create_database.h"
#include "twp/schema/global_layout.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Keeps the order in which queue_indexes() lists them; the first test below depends on that when
// it treats the first name apart from the others.
QStringList extraNames()
{
    QStringList out;
    for (const auto& i : common::queue_indexes())
        out << i.name;
    return out;
}

// Picks the extra indexes out of all those on tw_messages, so the layout's own do not disturb the
// comparison. The result is sorted, and expected lists must be sorted too.
QStringList presentExtras(platform::db::Database& db)
{
    QStringList out;
    for (const QString& n : db.indexNames("tw_messages"))
        if (extraNames().contains(n))
            out << n;
    out.sort();
    return out;
}

class QueueIndexes : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath("twp.mdb"); }
    QTemporaryDir m_dir;
};

TEST_F(QueueIndexes, AnExistingDatabaseGetsTheMissingOnesOnceLosesTheRetiredOneAndKeepsItsRows)
{
    // A new database already has the extra indexes, so the older state has to be made by taking
    // them away again.
    schema::CreateNewGlobalDatabase(path());
    {
        // The inner block closes this connection before the file is opened again, so the indexes
        // are added to a database freshly opened, as an existing one would be.
        auto db = platform::db::Database::open(path());
        db->execute("INSERT INTO tw_messages (tw_recipient, tw_sent, tw_scheduled, tw_error, tw_transaction) "
                    "VALUES ('alice', 0, -1, 0, 7)");
        for (const QString& n : extraNames().mid(1))
            db->execute("DROP INDEX " + n);  // as a database made before them
        // with the queue's index of earlier versions, which the first one replaces
        db->execute("DROP INDEX " + extraNames().first());
        // Made by hand, since its name is no longer among those queue_indexes() gives.
        db->execute("CREATE INDEX tw_queue_index ON tw_messages (tw_carrier, tw_scheduled, tw_priority, tw_last_try, "
                    "tw_recipient) WHERE tw_sent = 0");
    }
    auto db = platform::db::Database::open(path());
    common::add_queue_indexes(*db);
    // The second call finds everything in place and must neither fail nor add anything; the count
    // below would show a duplicate under another name.
    common::add_queue_indexes(*db);
    QStringList expected = extraNames();
    expected.sort();
    EXPECT_EQ(presentExtras(*db), expected);
    EXPECT_FALSE(db->indexNames("tw_messages").contains("tw_queue_index"));
    // The layout's indexes plus the extra ones and nothing more, so this also notices an index of
    // the layout that got lost.
    EXPECT_EQ(db->indexNames("tw_messages").size(),
              int(schematest::global_table("tw_messages").indexes.size() + common::queue_indexes().size()));
    // The row was inserted without a carrier, so it is found by the Null there.
    EXPECT_EQ(db->scalar("SELECT Count(*) FROM tw_messages WHERE tw_sent = 0 AND tw_carrier IS NULL").toInt(), 1);
}

TEST_F(QueueIndexes, AnOlderLayoutGetsOnlyThoseWhoseFieldsItHas)
{
    // tw_messages without tw_transaction and tw_priority, as older layouts had it.
    platform::db::TableDef old = schematest::global_table("tw_messages");
    // Works on a copy, so the shared layout stays whole for other tests.
    std::erase_if(old.fields, [](const platform::db::FieldDef& f) {
        return f.name == "tw_transaction" || f.name == "tw_priority";
    });
    // An index cannot be built over a field the table lacks, so those on tw_priority go as well;
    // none of the layout's indexes covers tw_transaction.
    std::erase_if(old.indexes, [](const platform::db::IndexDef& i) { return i.fields.contains("tw_priority"); });
    platform::db::Database::create(path(), {old});
    auto db = platform::db::Database::open(path());
    common::add_queue_indexes(*db);
    // These two need neither removed field. Each of the other extra indexes must be left out
    // without an error.
    EXPECT_EQ(presentExtras(*db), QStringList({"tw_requested_index", "tw_unscheduled_index"}));
}

TEST_F(QueueIndexes, AUserDatabaseGetsNone)
{
    schema::CreateNewUserDatabase(path());
    auto db = platform::db::Database::open(path());
    common::add_queue_indexes(*db);
    EXPECT_FALSE(db->hasTable("tw_messages"));
    // Asks sqlite_master, which lists the whole file, because there is no tw_messages whose
    // indexes could be asked for.
    for (const QString& n : extraNames())
        EXPECT_EQ(db->scalar("SELECT Count(*) FROM sqlite_master WHERE name = ?", {n}).toInt(), 0) << n.toStdString();
}

}  // namespace
