// The registry store at scale:
// - 1,000 registry messages taken in by the heartbeat's intake, against a plain insert of the same
//   1,000 rows in one transaction (the target: at most 10 times as long);
// - a list of 10,000 names written as the start-up writes the recipient list;
// - reads of an unchanged hive of that size.
// Each figure is the best of a few runs, so that a busy machine disturbs the ratio less.
#include "bench/support/goals.h"
#include "platform/db/database.h"
#include "platform/registry/file_registry.h"
#include "twp/core/db_access.h"
#include "twp/core/integration.h"
#include "twp/core/settings_store.h"
#include "twp/intake/registry_intake.h"
#include "twp/schema/create_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMessages = 1000;
constexpr int kNames = 10000;
constexpr int kRuns = 3;

using platform::reg::Root;

double seconds(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

double plainInserts(platform::db::Database& db)
{
    QElapsedTimer t;
    t.start();
    platform::db::Transaction tx(db);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < kMessages; ++i)
        db.execute(
            QStringLiteral(
                "INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested, "
                "tw_date_time_sent, tw_from, tw_sent, tw_error, tw_scheduled, tw_repeat_interval, tw_repeat_stop, "
                "tw_retries, tw_last_try, tw_transaction) "
                "VALUES (?, '', ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, ?, ?)"),
            {QStringLiteral("alice"), QStringLiteral("message %1").arg(i), QStringLiteral("PageCo"), now, QVariant(),
             QStringLiteral("monitor"), false, false, false, now, now, qlonglong(i + 1)});
    tx.commit();
    return seconds(t);
}

double registryMessages(platform::db::Database& db, platform::reg::FileRegistry& reg, int* queued)
{
    platform::reg::Batch b;
    for (int i = 0; i < kMessages; ++i) {
        const QString key = core::kMessagesKey + QStringLiteral("\\m%1").arg(i);
        b.createKey(key)
            .writeText(key, QStringLiteral("To"), QStringLiteral("alice"))
            .writeText(key, QStringLiteral("From"), QStringLiteral("monitor"))
            .writeText(key, QStringLiteral("Message"), QStringLiteral("message %1").arg(i))
            .writeDword(key, QStringLiteral("Ready"), 1);
    }
    reg.apply(Root::LocalMachine, b);

    intake::RegistryIntake intake(
        db, [&db] { return core::draw_unique(db); }, reg);
    QElapsedTimer t;
    t.start();
    *queued = 0;
    while (!reg.subkeys(Root::LocalMachine, core::kMessagesKey).isEmpty())
        *queued += int(intake.check_registry().queued.size());
    return seconds(t);
}

double nameList(platform::reg::FileRegistry& reg, int round)
{
    QElapsedTimer t;
    t.start();
    platform::reg::Batch b;
    b.deleteKey(core::kRecipientsKey).createKey(core::kRecipientsKey);
    for (int i = 0; i < kNames; ++i)
        b.writeDword(core::kRecipientsKey, QStringLiteral("recipient %1 %2").arg(i).arg(round), 0);
    reg.apply(Root::LocalMachine, b);
    return seconds(t);
}

double unchangedReads(platform::reg::FileRegistry& reg, int reads)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < reads; ++i)
        reg.readValue(Root::LocalMachine, core::kTransferKey, QStringLiteral("Stop"));
    return seconds(t);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twp.mdb"));
    schema::CreateNewGlobalDatabase(path);
    auto db = platform::db::Database::open(path);
    core::settings_store().clear();
    core::load_settings({*db, nullptr});
    db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, "
                               "tw_ad_hoc, tw_on_call) VALUES ('alice', 'alice', '555', 'PageCo', 0, 0, 0)"));

    platform::reg::FileRegistry reg(dir.filePath(QStringLiteral("machine.reg")),
                                    dir.filePath(QStringLiteral("user.reg")));
    reg.createKey(Root::LocalMachine, core::kTransferKey);
    reg.writeDword(Root::LocalMachine, core::kTransferKey, QStringLiteral("Stop"), 0);

    double insert = 1e9, intake = 1e9, names = 1e9;
    int queued = 0;
    for (int run = 0; run < kRuns; ++run) {
        insert = std::min(insert, plainInserts(*db));
        intake = std::min(intake, registryMessages(*db, reg, &queued));
        names = std::min(names, nameList(reg, run));
    }
    const double ratio = intake / insert;
    std::printf("plain insert of %d rows in one transaction: %.3f s\n", kMessages, insert);
    std::printf("%d registry messages queued (%d by the last run): %.3f s\n", kMessages, queued, intake);
    bench::judge(ratio <= 10 && queued == kMessages, "ratio %.2f (goal: at most 10)", ratio);
    std::printf("list of %d names written in one batch: %.3f s\n", kNames, names);

    // With the names in the hive: a fresh reader parses the file once, a kept one not again.
    constexpr int kReads = 1000;
    platform::reg::FileRegistry fresh(reg.hivePath(Root::LocalMachine), reg.hivePath(Root::CurrentUser));
    const double first = unchangedReads(fresh, 1);
    const double later = unchangedReads(fresh, kReads);
    std::printf("reads of an unchanged hive of %d names: first %.6f s, then %.2f us each\n", kNames, first,
                later / kReads * 1e6);
    return bench::verdict("registry intake");
}
