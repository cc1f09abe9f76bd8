// The other process in the database tests:
//   tw_db_peer hold PATH          open PATH, print "ready", keep it open until stdin closes
//   tw_db_peer write PATH N       open PATH, print "ready", wait for a line on stdin, then draw N
//                                 numbers from tw_counters and insert a row for each, each draw
//                                 in its own IMMEDIATE transaction; print "done"
//   tw_db_peer compact PATH COPY  compact PATH in its place, COPY a copy of the result; print "done"
//   tw_db_peer compact-dying-at N PATH COPY
//                                 the same, but the process kills itself just before the Nth step of
//                                 its own that the disk sees (a flush or a rename); print "done" if
//                                 it has fewer
//   tw_db_peer create-killed-filling PATH
//                                 create PATH, the process killing itself while the new file fills
//   tw_db_peer backup-dying-at N PATH COPY
//                                 copy PATH to COPY (backupTo), killed as compact-dying-at is
//                                 (a change of a file's mode by its name counts as a step too)
#include "platform/db/database.h"
#include "platform/db/table_def.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

// The database layer's own flushes and renames pass here (the peer is linked with --wrap for them).
namespace {
int g_stepsToLive = 0;  // 0: never killed
void step()
{
    if (g_stepsToLive > 0 && --g_stepsToLive == 0)
        std::raise(SIGKILL);
}
}  // namespace

extern "C" {
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);
int __real_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int __real_chmod(const char* path, mode_t mode);
int __wrap_fsync(int fd)
{
    step();
    return __real_fsync(fd);
}
int __wrap_rename(const char* from, const char* to)
{
    step();
    return __real_rename(from, to);
}
int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    step();
    return __real_renameat2(fromDir, from, toDir, to, flags);
}
int __wrap_chmod(const char* path, mode_t mode)
{
    step();
    return __real_chmod(path, mode);
}
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::string mode = argv[1];
    if ((mode == "compact-dying-at" || mode == "backup-dying-at") && argc >= 5) {
        g_stepsToLive = std::stoi(argv[2]);
        mode = mode == "compact-dying-at" ? "compact" : "backup";
        ++argv;
        --argc;
    }
    try {
        if (mode == "create-killed-filling") {
            platform::db::Database::create(
                QString::fromLocal8Bit(argv[2]),
                {{QStringLiteral("tw_sample"), {{QStringLiteral("tw_n"), platform::db::FieldType::Long}}, {}}},
                [](platform::db::Database& db) {
                    db.execute(QStringLiteral("INSERT INTO tw_sample (tw_n) VALUES (1)"));
                    std::raise(SIGKILL);
                });
            return 2;
        }
        if (mode == "backup" && argc >= 4) {
            platform::db::Database::open(QString::fromLocal8Bit(argv[2]))->backupTo(QString::fromLocal8Bit(argv[3]));
            std::cout << "done" << std::endl;
            return 0;
        }
        if (mode == "compact" && argc >= 4) {
            platform::db::Database::compact(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), {},
                                            platform::db::Database::Replace::Source);
            std::cout << "done" << std::endl;
            return 0;
        }
        auto db = platform::db::Database::open(QString::fromLocal8Bit(argv[2]));
        std::cout << "ready" << std::endl;
        std::string line;
        if (mode == "hold") {
            while (std::getline(std::cin, line)) {}
            return 0;
        }
        if (mode == "write" && argc >= 4) {
            std::getline(std::cin, line);
            const int n = std::stoi(argv[3]);
            for (int i = 0; i < n; ++i) {
                platform::db::Transaction t(*db);
                const qint64 next = db->scalar(QStringLiteral("SELECT tw_unique FROM tw_counters")).toLongLong() + 1;
                db->execute(QStringLiteral("UPDATE tw_counters SET tw_unique = ?"), {next});
                db->execute(QStringLiteral("INSERT INTO tw_drawn (tw_number) VALUES (?)"), {next});
                t.commit();
            }
            std::cout << "done" << std::endl;
            return 0;
        }
    } catch (const platform::db::DbError& e) {
        std::cout << "error " << e.number() << " " << e.what() << std::endl;
        return 1;
    }
    return 2;
}
