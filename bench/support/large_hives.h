#pragma once
// The large machine hives of the large hive benches, as another program may leave them: "value",
// one message whose text fills the hive to just under the most a hive may hold (the largest hive
// that is read); "over", one message whose text is 64 MB, and "huge", one of 256 MB (both over
// the limit: refused unread); "subkeys", 100,000 subkeys of the message key (about 6.5 MB);
// anything else, the program's own key alone.
#include "platform/registry/hive_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace bench {

// What reading a large hive may cost, against its size: a hive that is read, at most 5 times; a hive
// of bare keys, 6. Such a hive costs more for its size than any other: a key's line is 65 bytes,
// while the tree holds for it a node (104 bytes), its place in its parent's ordered index (64) and
// its name (32), with the allocator's headers 240 bytes, 3.7 times the line, before a rewrite's
// text (1 time) and the list of names the intake asks for (0.4). Measured on 100,000 such keys: 5.5.
constexpr double kReadHiveTarget = 5.0;
constexpr double kBareKeysTarget = 6.0;

inline double readHiveTarget(const QString& kind)
{
    return kind == QLatin1String("subkeys") ? kBareKeysTarget : kReadHiveTarget;
}

inline void writeLargeHive(const QString& path, const QString& kind)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer]\n\"Stop\"=dword:00000000\n\n");
    const QByteArray prefix = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer\\Messages\\";
    const bool under = kind == QLatin1String("value");
    if (under || kind == QLatin1String("over") || kind == QLatin1String("huge")) {
        f.write(prefix + "big]\n\"To\"=\"alice\"\n\"From\"=\"monitor\"\n\"Message\"=\"");
        const QByteArray chunk = QByteArray("a long text, \\\"quoted\\\" now and then. ").repeated(1024);
        const qint64 size = under ? platform::reg::kMaxHiveBytes - 2 * chunk.size()
                                  : qint64(kind == QLatin1String("huge") ? 256 : 64) << 20;
        for (qint64 written = 0; written < size; written += chunk.size())
            f.write(chunk);
        f.write("\"\n\n");
    } else if (kind == QLatin1String("subkeys")) {
        QByteArray text;
        for (int i = 0; i < 100000; ++i)
            text += prefix + "k" + QByteArray::number(i).rightJustified(6, '0') + "]\n\n";
        f.write(text);
    }
}

}  // namespace bench
