#include "twpdial/fax/fax_work_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace twpdial {

FaxWorkFiles::~FaxWorkFiles() { remove(nullptr); }

bool FaxWorkFiles::create(const QString& folder, const QByteArray& text, bool pageFolder, QString* problem)
{
    const QString base = QDir(folder).filePath(QStringLiteral("fax-XXXXXX"));
    QTemporaryFile file(base + QStringLiteral(".txt"));
    file.setAutoRemove(false);
    // QTemporaryFile creates with O_EXCL and mode 0600.
    if (!file.open()) {
        if (problem)
            *problem = QStringLiteral("Unable to create the fax file: ") + file.errorString();
        return false;
    }
    m_text = file.fileName();
    if (file.write(text) != text.size() || !file.flush()) {
        if (problem)
            *problem = QStringLiteral("Unable to write the fax file: ") + file.errorString();
        file.close();
        remove(nullptr);
        return false;
    }
    file.close();
    if (pageFolder) {
        QTemporaryDir dir(base);  // mkdtemp: mode 0700
        dir.setAutoRemove(false);
        if (!dir.isValid()) {
            if (problem)
                *problem = QStringLiteral("Unable to create the fax page folder: ") + dir.errorString();
            remove(nullptr);
            return false;
        }
        m_pages = dir.path();
    }
    return true;
}

bool FaxWorkFiles::remove(QString* problem)
{
    bool ok = true;
    if (!m_text.isEmpty()) {
        if (QFile::exists(m_text) && !QFile::remove(m_text))
            ok = false;
        else
            m_text.clear();
    }
    if (!m_pages.isEmpty()) {
        QDir dir(m_pages);
        if (dir.exists() && !dir.removeRecursively())
            ok = false;
        else
            m_pages.clear();
    }
    if (!ok && problem)
        *problem = QStringLiteral("Unable to remove the fax work files");
    return ok;
}

}  // namespace twpdial
