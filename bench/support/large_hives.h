#pragma once
// The large machine hives of the large hive benches, as another program may leave them: "value",
// one message whose text is 64 MB; "subkeys", 100,000 subkeys of the message key (about 6.5 MB);
// anything else, the program's own key alone.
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
    if (kind == QLatin1String("value")) {
        f.write(prefix + "big]\n\"To\"=\"alice\"\n\"From\"=\"monitor\"\n\"Message\"=\"");
        const QByteArray chunk = QByteArray("a long text, \\\"quoted\\\" now and then. ").repeated(1024);
        for (qint64 written = 0; written < (64 << 20); written += chunk.size())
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
