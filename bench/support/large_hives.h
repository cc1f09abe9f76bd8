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
