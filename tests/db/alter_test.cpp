// Changes to existing tables beyond ALTER TABLE, and whole-file copies.
#include "tests/db/db_fixture.h"

#include <QFileInfo>

namespace {

using platform::db::Condition;
using platform::db::FieldType;
using twtest::conditionOf;

// Every test starts from a fresh file whose sample table holds three rows and three indexes: the
// layout's own on tw_name, a partial one on tw_count and a plain one on tw_big.
class Alter : public twtest::DbTest {
protected:
    // Row i holds the name n1 to n3, i * 10 and i * 100, so row 3 has 30 and 300, and only row 2
    // has its flag set, which keeps it out of the partial index.
    void SetUp() override
    {
        db = fresh();
        db->createIndex("tw_sample", {"tw_flag_part", {"tw_count"}, false, false, "tw_flag = 0"});
        db->createIndex("tw_sample", {"tw_big_index", {"tw_big"}});
        for (int i = 1; i <= 3; ++i)
            db->execute("insert into tw_sample (tw_name, tw_flag, tw_count, tw_big) values (?, ?, ?, ?)",
                        {QString("n%1").arg(i), i == 2, i * 10, i * 100});
    }
    QStringList names() const
    {
        QStringList n;
        for (const auto& f : db->fields("tw_sample"))
            n << f.name;
        return n;
    }
    std::unique_ptr<platform::db::Database> db;
};

TEST_F(Alter, DroppingFieldsPlainIndexedInAConditionOrTheKey)
{
    db->dropField("tw_sample", "tw_note");  // plain: ALTER TABLE does it
    db->dropField("tw_sample", "tw_name");  // indexed: its index goes, the others stay
    EXPECT_EQ(db->indexNames("tw_sample"), QStringList({"tw_flag_part", "tw_big_index"}));
    // The partial index covers tw_count, not tw_flag, yet it must go too, since its condition
    // would name a field that no longer exists.
    db->dropField("tw_sample", "tw_flag");  // named in a partial index's condition
    EXPECT_EQ(db->indexNames("tw_sample"), QStringList({"tw_big_index"}));
    EXPECT_EQ(names(), QStringList({"tw_id", "tw_small", "tw_count", "tw_big", "tw_ratio", "tw_when"}));
    auto rs = db->query("select tw_id, tw_count, tw_big from tw_sample order by tw_id");
    ASSERT_EQ(rs.recordCount(), 3);
    // Positions count from 0, so this is the third row, whose tw_big was filled as 3 * 100.
    rs.moveTo(2);
    EXPECT_EQ(rs.number("tw_id"), 3);
    EXPECT_EQ(rs.number("tw_big"), 300);
    // The rebuilt table still checks its types, and counts on from its highest number.
    EXPECT_EQ(conditionOf([&] { db->execute("update tw_sample set tw_count = 40000"); }), Condition::Other);
    db->execute("insert into tw_sample (tw_count) values (1)");
    EXPECT_EQ(db->scalar("select max(tw_id) from tw_sample").toLongLong(), 4);

    db->dropField("tw_sample", "tw_id");  // the auto number itself
    EXPECT_EQ(names().first(), "tw_small");
    EXPECT_EQ(conditionOf([&] { db->dropField("tw_sample", "tw_nothing"); }), Condition::MissingField);
}

TEST_F(Alter, AnAutoNumberAddedNumbersTheRowsInTheirOrder)
{
    platform::db::Database::create(path("s.mdb"),
                                   {{"tw_settings", {{"tw_name", FieldType::Text, 40}}, {{"n_index", {"tw_name"}}}}});
    auto s = platform::db::Database::open(path("s.mdb"));
    // The names go in out of alphabetical order, so numbers given by way of the index on tw_name
    // would show as 1a, 2b, 3c instead of 1c, 2a, 3b.
    for (const char* n : {"c", "a", "b"})
        s->execute("insert into tw_settings (tw_name) values (?)", {n});
    s->addField("tw_settings", {"tw_id", FieldType::AutoLong});
    auto rs = s->query("select tw_id, tw_name from tw_settings order by tw_id");
    QStringList rows;
    for (; !rs.eof(); rs.moveNext())
        rows << rs.text("tw_id") + rs.text("tw_name");
    EXPECT_EQ(rows, QStringList({"1c", "2a", "3b"}));
    EXPECT_EQ(s->indexNames("tw_settings"), QStringList{"n_index"});
    s->execute("insert into tw_settings (tw_name) values ('d')");
    EXPECT_EQ(s->scalar("select tw_id from tw_settings where tw_name = 'd'").toLongLong(), 4);
    EXPECT_EQ(conditionOf([&] { s->addField("tw_settings", {"tw_other", FieldType::AutoLong}); }), Condition::Other);
}

TEST_F(Alter, AFailedRebuildInsideATransactionLeavesTheTable)
{
    db->begin();
    // The new name is what makes the copy fail: 'changed' has 7 characters against the 2 allowed
    // below, where n1 to n3 would have fitted.
    db->execute("update tw_sample set tw_name = 'changed'");
    // A shape that refuses the rows (a Text too small for them) fails the copy.
    EXPECT_EQ(conditionOf([&] {
                  // The callback gets the fields as they are and returns the shape wanted; here
                  // each keeps its name, type and size except tw_name, whose size shrinks.
                  db->rebuildTable("tw_sample", [](const std::vector<platform::db::FieldInfo>& now) {
                      std::vector<platform::db::FieldDef> out;
                      for (const auto& f : now)
                          out.push_back({f.name, f.type, f.name == "tw_name" ? 2 : f.size});
                      return out;
                  });
              }),
              Condition::FieldTooSmall);
    // The transaction is still the caller's to end after the failed rebuild; undoing it also takes
    // back the update, so three names start with n again.
    db->rollback();
    EXPECT_EQ(names().size(), 9);
    EXPECT_EQ(db->scalar("select count(*) from tw_sample where tw_name like 'n*'").toLongLong(), 3);
    EXPECT_EQ(db->indexNames("tw_sample").size(), 3);
}

TEST_F(Alter, BackupIsPrivateAndRestorePutsTheFileBack)
{
    db->backupTo(path("copy.bak"));
    EXPECT_EQ(QFileInfo(path("copy.bak")).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    {
        auto copy = platform::db::Database::open(path("copy.bak"));
        EXPECT_EQ(copy->scalar("select count(*) from tw_sample").toLongLong(), 3);
    }
    db->execute("delete from tw_sample");
    // Rows and shape are both changed, so the restore has to bring back the three rows and the
    // ninth field, seen through the same open db.
    db->dropField("tw_sample", "tw_note");
    db->restoreFrom(path("copy.bak"));
    EXPECT_EQ(db->scalar("select count(*) from tw_sample").toLongLong(), 3);
    EXPECT_EQ(names().size(), 9);
    // With a transaction open, the restore is refused.
    db->begin();
    EXPECT_EQ(conditionOf([&] { db->restoreFrom(path("copy.bak")); }), Condition::Other);
    db->rollback();
}

}  // namespace
