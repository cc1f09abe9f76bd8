#include "twp/intake/registry_intake.h"

#include "common/setting_values.h"
#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/intake/drop_file.h"
#include "twp/intake/taken_messages.h"

#include <QHash>
#include <QSet>

namespace intake {

namespace {
using core::kMessagesKey;
using platform::reg::Root;
using platform::reg::Status;

QString subkeyPath(const QString& name) { return kMessagesKey + u'\\' + name; }

platform::reg::Value valueOf(const std::vector<platform::reg::NamedValue>& values, const QString& name)
{
    for (const platform::reg::NamedValue& v : values)
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return v.value;
    return {};
}

// A value as text: a text as it is, a number in decimal digits, anything else empty.
QString textOf(const platform::reg::Value& v)
{
    if (v.isText())
        return v.text;
    if (v.isDword())
        return QString::number(v.asInt());
    return {};
}
}  // namespace

bool is_ready(const platform::reg::Value& v)
{
    if (v.isDword())
        return v.asInt() == 1;
    double d = 0;
    return v.isText() && common::read_number_strict(v.text, &d) && d == 1.0;
}

RegistryIntake::RegistryIntake(platform::db::Database& db, core::DrawUnique draw, platform::reg::Registry& reg)
    : m_db(db), m_draw(std::move(draw)), m_reg(reg)
{
}

RegistryIntake::Result RegistryIntake::check_registry()
{
    Result r = platform::trapped(QStringLiteral("Procedure: check_registry"), [&] { return walkOnce(); });
    const QString problem = m_reg.problem(Root::LocalMachine);
    if (problem != m_problem) {
        m_problem = problem;
        r.newProblem = problem;
    }
    const QString refused = m_reg.refusedKeys(Root::LocalMachine);
    if (refused != m_refusedKeys) {
        m_refusedKeys = refused;
        r.newRefusedKeys = refused;
    }
    return r;
}

RegistryIntake::Result RegistryIntake::walkOnce()
{
    Result result;
    const QStringList names = m_reg.subkeys(Root::LocalMachine, kMessagesKey);

    struct Ready {
        QString name;
        core::IntakeMessage message;
        QByteArray digest;
        bool marked = false;  // Status was 1 already: perhaps queued before a kill
        bool refused = false;  // a text holds a zero character
    };
    std::vector<Ready> ready;
    for (const QString& name : names) {
        // One read of all values: the writer sets Ready last, so a ready subkey read whole is
        // complete.
        const std::vector<platform::reg::NamedValue> values = m_reg.values(Root::LocalMachine, subkeyPath(name));
        if (!is_ready(valueOf(values, QStringLiteral("Ready"))))
            continue;
        const QString to = textOf(valueOf(values, QStringLiteral("To")));
        const QString from = textOf(valueOf(values, QStringLiteral("From")));
        const QString text = textOf(valueOf(values, QStringLiteral("Message")));
        const platform::reg::Value status = valueOf(values, QStringLiteral("Status"));
        // A zero character cannot go on with the text (the database's readers, the wire and the
        // peers end a text there), and the rest is never dropped unseen: the message is refused.
        const bool refused = to.contains(QChar(0)) || from.contains(QChar(0)) || text.contains(QChar(0));
        ready.push_back({name,
                         {core::trim_blanks(to).toLower(), core::trim_blanks(from), bound_message_text(text)},
                         TakenMessages::digest(to, from, text),
                         status.isDword() && status.dword == 1,
                         refused});
    }
    if (ready.empty())
        return result;
    QSet<QString> present;  // case-folded names of every subkey
    present.reserve(names.size());
    for (const QString& name : names)
        present.insert(name.toCaseFolded());

    // Records of messages queued whose subkeys are gone, or were written anew (no Status 1), are
    // old: they go before the marks, or a new message with an old one's name and content would
    // pass for it.
    TakenMessages records(m_db);
    QHash<QString, QByteArray> taken = records.load();
    {
        QHash<QString, bool> markedNow;
        for (const Ready& r : ready)
            markedNow.insert(r.name.toCaseFolded(), r.marked);
        bool old = false;
        for (auto it = taken.begin(); it != taken.end();) {
            const bool keep = present.contains(it.key()) && markedNow.value(it.key(), true);
            old = old || !keep;
            it = keep ? std::next(it) : taken.erase(it);
        }
        if (old) {
            platform::db::Transaction tx(m_db);
            records.save(taken);
            tx.commit();
        }
    }

    platform::reg::Batch marks;
    for (const Ready& r : ready)
        marks.writeDword(subkeyPath(r.name), QStringLiteral("Status"), quint32(MessageStatus::TakenUp));
    const std::vector<Status> marked = m_reg.apply(Root::LocalMachine, marks);

    // Only marked subkeys are taken (NotFound: the writer took it back; Failed: the store cannot
    // be written, so the subkey could not be deleted either: it waits for the next heartbeat).
    std::vector<const Ready*> toQueue;
    platform::reg::Batch refusals;
    for (size_t i = 0; i < ready.size(); ++i) {
        if (marked[i] != Status::Ok)
            continue;
        const Ready& r = ready[i];
        if (r.message.recipient.isEmpty() || r.message.text.isEmpty()) {
            result.incomplete << r.name;
        } else if (r.refused) {
            qWarning("registry message %s holds a zero character; refused", qPrintable(r.name));
            result.refused << r.name;
            refusals.writeDword(subkeyPath(r.name), QStringLiteral("Status"), quint32(MessageStatus::Refused));
            refusals.deleteValue(subkeyPath(r.name), QStringLiteral("Ready"));
        } else {
            toQueue.push_back(&r);
        }
    }
    if (!refusals.empty())
        m_reg.apply(Root::LocalMachine, refusals);
    if (toQueue.empty())
        return result;

    std::vector<bool> queued(toQueue.size(), false);  // now or before a kill
    std::vector<bool> queuedNow(toQueue.size(), false);
    {
        platform::db::Transaction tx(m_db);
        core::IntakeRowWriter writer(m_db, m_draw);
        bool recorded = false;
        for (size_t i = 0; i < toQueue.size(); ++i) {
            const Ready& r = *toQueue[i];
            const QString key = r.name.toCaseFolded();
            if (r.marked && taken.value(key) == r.digest) {
                queued[i] = true;  // queued before the program was ended; only the deletion is left
                continue;
            }
            queued[i] = queuedNow[i] = writer.write(r.message);
            if (queued[i]) {
                taken.insert(key, r.digest);
                recorded = true;
            }
        }
        if (recorded)
            records.save(taken);
        tx.commit();
    }
    platform::do_events();

    // The subkeys change only once the rows are committed: a failed write leaves them for the
    // next try.
    platform::reg::Batch finish;
    for (size_t i = 0; i < toQueue.size(); ++i) {
        const QString path = subkeyPath(toQueue[i]->name);
        if (queued[i]) {
            if (queuedNow[i])
                result.queued << toQueue[i]->name;
            finish.deleteKey(path);
        } else {
            result.unknown << toQueue[i]->name;
            finish.writeDword(path, QStringLiteral("Status"), quint32(MessageStatus::UnknownRecipient));
            finish.deleteValue(path, QStringLiteral("Ready"));
        }
    }
    const std::vector<Status> done = m_reg.apply(Root::LocalMachine, finish);

    // Queued subkeys that could not be deleted say so, and lose Ready; one that cannot even be
    // changed stays with Status 1 and its record, and its deletion is tried again.
    platform::reg::Batch stuck;
    for (size_t i = 0, c = 0; i < toQueue.size(); ++i) {
        if (!queued[i]) {
            c += 2;
            continue;
        }
        if (done[c++] == Status::Failed) {
            qWarning("registry message %s was queued but cannot be deleted: %s", qPrintable(toQueue[i]->name),
                     qPrintable(m_reg.problem(Root::LocalMachine)));
            const QString path = subkeyPath(toQueue[i]->name);
            stuck.writeDword(path, QStringLiteral("Status"), quint32(MessageStatus::QueuedNotDeleted));
            stuck.deleteValue(path, QStringLiteral("Ready"));
        }
    }
    if (stuck.empty() && !taken.isEmpty()) {
        // Every queued subkey is gone: no record is needed any more.
        platform::db::Transaction tx(m_db);
        records.save({});
        tx.commit();
    } else if (!stuck.empty()) {
        m_reg.apply(Root::LocalMachine, stuck);
    }
    return result;
}

}  // namespace intake
