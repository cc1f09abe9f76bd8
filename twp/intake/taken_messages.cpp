#include "twp/intake/taken_messages.h"

#include "platform/db/database.h"

#include <QCryptographicHash>

namespace intake {

namespace {
// A hidden table, like the password's: not part of the layout, so the layout checks, the
// exports and the upgrade never see it. One row holds every record as lines of "digest name"
// (the names hold no line breaks), so that a heartbeat's records are one statement.
const QString kField = QStringLiteral("tw_taken");
}  // namespace

QHash<QString, QByteArray> TakenMessages::load()
{
    QHash<QString, QByteArray> out;
    if (!m_db.hasTable(m_table))
        return out;
    platform::db::Recordset rs = m_db.query(QStringLiteral("SELECT %1 FROM %2").arg(kField, m_table));
    for (; !rs.eof(); rs.moveNext()) {
        const QStringList lines = rs.text(kField).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const qsizetype blank = line.indexOf(u' ');
            if (blank > 0)
                out.insert(line.mid(blank + 1), line.left(blank).toLatin1());
        }
    }
    return out;
}

void TakenMessages::save(const QHash<QString, QByteArray>& taken)
{
    if (!m_db.hasTable(m_table)) {
        if (taken.isEmpty())
            return;
        m_db.createTable({m_table, {{kField, platform::db::FieldType::Memo}}, {}});
    }
    m_db.execute(QStringLiteral("DELETE FROM %1").arg(m_table));
    if (taken.isEmpty())
        return;
    QString text;
    for (auto it = taken.cbegin(); it != taken.cend(); ++it)
        text += QString::fromLatin1(it.value()) + u' ' + it.key() + u'\n';
    m_db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(m_table, kField), {text});
}

QByteArray TakenMessages::digest(const QString& to, const QString& from, const QString& message)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString* part : {&to, &from, &message}) {
        const QByteArray bytes = part->toUtf8();
        h.addData(QByteArray::number(bytes.size()) + ':');  // lengths keep the parts apart
        h.addData(bytes);
    }
    return h.result().toHex();
}

}  // namespace intake
