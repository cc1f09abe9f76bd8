#pragma once
// The scripted mdbtools: a folder holding mdb-tables, mdb-schema and mdb-json, all the one Python
// stand-in, which prints the tables of a SQLite "source" in the real tools' forms. A fake Jet file
// carries only the header the converter looks for.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace upgradetest {

class FakeMdbTools {
public:
    FakeMdbTools()
    {
        for (const char* tool : {"mdb-tables", "mdb-schema", "mdb-json"})
            QFile::link(QStringLiteral(TW_SOURCE_DIR "/tests/upgrade/fake_mdbtools/mdb_tool.py"),
                        folder() + QLatin1Char('/') + QLatin1String(tool));
        qputenv("TW_FAKE_JET_SQLITE", source().toLocal8Bit());
        qputenv("TW_FAKE_JET_LOG", log().toLocal8Bit());
        qunsetenv("TW_FAKE_JET_MODE");
    }
    ~FakeMdbTools()
    {
        qunsetenv("TW_FAKE_JET_SQLITE");
        qunsetenv("TW_FAKE_JET_LOG");
        qunsetenv("TW_FAKE_JET_MODE");
    }
    QString folder() const { return m_dir.path(); }
    QString source() const { return m_dir.path() + QStringLiteral("/source.sqlite"); }
    QString log() const { return m_dir.path() + QStringLiteral("/calls.log"); }
    static void setMode(const char* mode) { qputenv("TW_FAKE_JET_MODE", mode); }

    // A file that reads as a Jet database by its header.
    static void writeJetFile(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2028, '\0'));
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace upgradetest
