// The CPU time each program spends on a delivered mail, as a user runs them: the real main program
// (offscreen, as the tests start it; on a first start its Activity Monitor shows, with
// autoscroll) and the real engine it starts from its program folder, delivering mails to aiosmtpd
// on 127.0.0.1. Every status and monitor line the engine sends reaches the main program. Each
// program's CPU time is taken from the queueing of the mails until the last is marked sent, and
// divided by the mails; the main program's heartbeats in that time count too.
//
// Goal: the main program's CPU a mail at most the engine's (the median over the rounds). The exit
// status is 1 when it spends more, 2 when a round failed.
//
// Usage: bench_delivery_cpu [mails] [--rounds N]   (defaults 200 mails, 3 rounds)
#include "bench/support/engine_process.h"
#include "bench/support/goals.h"
#include "platform/db/database.h"
#include "platform/process/engine_lock.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/peer_process.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/temp_folders.h"
#include "twp/schema/create_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");
const QString kText = QStringLiteral("Disk full\rThe volume /srv on db1 is at 99 per cent.");

struct Round {
    double mainMs = 0;  // CPU a mail
    double engineMs = 0;
};

long sentMails(platform::db::Database& db)
{
    return long(
        db.scalar(QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_sent <> 0 AND tw_error = 0")).toLongLong());
}

std::optional<Round> deliveryRound(int mails)
{
    twtest::TempFolders folders;
    const QString global = folders.commonAppData() + kFolder;
    const QString user = folders.userAppData() + kFolder;
    QDir().mkpath(global);
    QDir().mkpath(user);
    schema::CreateNewGlobalDatabase(global + QStringLiteral("twp.mdb"));
    schema::CreateNewUserDatabase(user + QStringLiteral("twp.mdb"));

    twtest::PeerProcess server;
    const QString record = folders.path(QStringLiteral("mail.jsonl"));
    if (!server.start(QStringLiteral("/usr/bin/python3"),
                      {twtest::PeerProcess::script(QStringLiteral("smtp_peer.py")), QStringLiteral("--mode"),
                       QStringLiteral("plain"), QStringLiteral("--record"), record})) {
        std::printf("delivery_cpu: the mail server did not start: %s\n", qPrintable(server.problem()));
        return std::nullopt;
    }
    auto db = platform::db::Database::open(global + QStringLiteral("twp.mdb"));
    twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("sender_email"),
                       QStringLiteral("bench@example.org"));
    db->execute(QStringLiteral("PARAMETERS [1] Text; INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
                               "tw_modem_settings, tw_maxchars, tw_init_string, tw_retries, tw_message_limit, "
                               "tw_auth_type, tw_relay_mail, tw_relay_server, tw_priority) VALUES ('Mail', 'eml', '', "
                               "[1], 500, '', 0, 0, 0, true, '127.0.0.1', 1)"),
                {QString::number(server.port())});
    db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                               "tw_alpha, tw_ad_hoc, tw_drop_control, tw_remove_from, tw_group) VALUES ('ann', "
                               "'Ann Smith', 'ann@example.net', 'Mail', 500, true, false, false, true, false)"));

    twtest::ProgramRun run{folders};
    if (!run.installEngine()) {
        std::printf("delivery_cpu: the engine could not be put into the program folder\n");
        return std::nullopt;
    }
    run.start(QStringLiteral("twp"));
    const auto cleanUp = [&] {
        run.stop();
        run.killEngines();
    };
    const qint64 mainPid = run.process().processId();
    qint64 enginePid = 0;
    // Started: the engine runs and holds its lock; then both settle after their start.
    const bool started = twtest::waitFor(
        [&] {
            const std::vector<qint64> pids = run.enginePids();
            enginePid = pids.empty() ? 0 : pids.front();
            return enginePid != 0
                && platform::proc::probeEngine(global).state == platform::proc::EngineProbe::State::Running;
        },
        60000);
    if (!started || run.process().state() != QProcess::Running) {
        std::printf("delivery_cpu: the main program did not start its engine\n");
        cleanUp();
        return std::nullopt;
    }
    bench::runEvents(3000);

    const qint64 mainBefore = bench::cpuNs(mainPid);
    const qint64 engineBefore = bench::cpuNs(enginePid);
    bench::queueMessages(*db, QStringLiteral("Mail"), kText, mails);
    const bool delivered = twtest::waitFor([&] { return sentMails(*db) == mails; }, 300000);
    const qint64 mainAfter = bench::cpuNs(mainPid);
    const qint64 engineAfter = bench::cpuNs(enginePid);
    QFile taken(record);
    const qsizetype takenMails = taken.open(QIODevice::ReadOnly) ? taken.readAll().count('\n') : 0;
    cleanUp();
    if (!delivered) {
        std::printf("delivery_cpu: %ld of %d mails marked sent, %d taken by the server\n", sentMails(*db), mails,
                    int(takenMails));
        return std::nullopt;
    }
    return Round{double(mainAfter - mainBefore) / 1e6 / mails, double(engineAfter - engineBefore) / 1e6 / mails};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int mails = 200;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, atoi(argv[++i]));
        else
            mails = std::max(10, atoi(argv[i]));
    }
    std::vector<double> shares;
    for (int i = 0; i < rounds; ++i) {
        const std::optional<Round> r = deliveryRound(mails);
        if (!r)
            return 2;
        std::printf("  round %d: %d mails; CPU a mail: main program %.2f ms, engine %.2f ms (x%.2f)\n", i + 1, mails,
                    r->mainMs, r->engineMs, r->mainMs / r->engineMs);
        std::fflush(stdout);
        shares.push_back(r->mainMs / r->engineMs);
    }
    std::sort(shares.begin(), shares.end());
    const double median = shares[shares.size() / 2];
    bench::judge(median <= 1.0,
                 "delivery_cpu: main program / engine CPU a mail over %zu rounds: min %.2f, median %.2f, max %.2f "
                 "(goal: at most 1.00)",
                 shares.size(), shares.front(), median, shares.back());
    return bench::verdict("delivery_cpu");
}
