#pragma once
// A fresh set of data folders for one test: user and all-users application data and the registry
// folder, all below one temporary folder, published through the environment overrides the
// programs read.
#include <QString>
#include <QTemporaryDir>

namespace twtest {

class TempFolders {
public:
    TempFolders();
    ~TempFolders();
    QString root() const { return m_dir.path(); }
    QString userAppData() const { return m_dir.path() + QStringLiteral("/user"); }
    QString commonAppData() const { return m_dir.path() + QStringLiteral("/common"); }
    QString registry() const { return m_dir.path() + QStringLiteral("/registry"); }
    QString path(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }

private:
    QTemporaryDir m_dir;
};

}  // namespace twtest
