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
//   tw_db_peer save-dying-at N PATH
//                                 save a carriers export at PATH as the programs save a user's
//                                 file, killed as compact-dying-at is; print "done" if it has fewer
//   tw_db_peer folder-dying-at N PATH
//                                 make the data folder PATH (in a folder a group shares), killed
//                                 as compact-dying-at is; print "done" if it has fewer
//   tw_db_peer hold-temporaries N FOLDER
//                                 make N temporaries in FOLDER, holding each, while the test
//                                 clears FOLDER of leftovers; print "lost K": how many of them a
//                                 clean-up took the name of
// With TW_PEER_NO_UNNAMED_FILES set, the peer's file system makes no unnamed files (as NFS, say).
#include "platform/db/database.h"
#include "platform/db/table_def.h"
#include "platform/folders/data_modes.h"
#include "platform/folders/saved_file.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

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
int __real_open(const char* path, int flags, ...);
int __wrap_open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    va_end(args);
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("TW_PEER_NO_UNNAMED_FILES")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return __real_open(path, flags, mode);
}
}

namespace {

// Whether the name p still leads to the file open as fd.
bool stillNamed(int fd, const QString& p)
{
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(p).constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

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
    if (mode == "save-dying-at" && argc >= 4) {
        g_stepsToLive = std::stoi(argv[2]);
        platform::folders::SavedFile file(QString::fromLocal8Bit(argv[3]));
        bool ok = file.open();
        for (int i = 0; ok && i < 1000; ++i)
            ok = file.write(QByteArrayLiteral("PageCo,5551234,password=secret\r\n"));
        ok = ok && file.commit();
        std::cout << (ok ? "done" : "failed") << std::endl;
        return ok ? 0 : 1;
    }
    if (mode == "folder-dying-at" && argc >= 4) {
        g_stepsToLive = std::stoi(argv[2]);
        const bool ok = platform::folders::makeDataFolder(QString::fromLocal8Bit(argv[3]));
        std::cout << (ok ? "done" : "failed") << std::endl;
        return ok ? 0 : 1;
    }
    if (mode == "hold-temporaries" && argc >= 4) {
        const int n = std::stoi(argv[2]);
        // Every one held open at once.
        struct rlimit files {};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < rlim_t(n) + 64) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, rlim_t(n) + 64);
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        const QString beside = QString::fromLocal8Bit(argv[3]) + QStringLiteral("/held.mdb");
        std::vector<std::pair<int, QString>> held;
        for (int i = 0; i < n; ++i) {
            QString name;
            const int fd = platform::folders::createTemporaryBeside(beside, "race", &name);
            if (fd < 0) {
                std::cout << "error " << errno << std::endl;
                return 1;
            }
            held.emplace_back(fd, name);
        }
        int lost = 0;
        for (const auto& [fd, name] : held)
            lost += stillNamed(fd, name) ? 0 : 1;
        std::cout << "lost " << lost << std::endl;
        return 0;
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
