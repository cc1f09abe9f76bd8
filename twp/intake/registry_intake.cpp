#include "twp/intake/registry_intake.h"

#include "common/setting_values.h"
#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"

namespace mainwin {

namespace {
using TWNet::kMessagesKey;
using twreg::Root;
using twreg::Status;

QString subkeyPath(const QString& name) { return kMessagesKey + u'\\' + name; }

// A value as text: a text as it is, a number in decimal digits, anything else empty.
QString textOf(const twreg::Value& v)
{
    if (v.isText())
        return v.text;
    if (v.isDword())
        return QString::number(v.asInt());
    return {};
}
}  // namespace

bool is_ready(const twreg::Value& v)
{
    if (v.isDword())
        return v.asInt() == 1;
    double d = 0;
    return v.isText() && TWNet::read_number_strict(v.text, &d) && d == 1.0;
}

RegistryIntake::RegistryIntake(twdb::Database& db, DrawUnique draw, twreg::Registry& reg)
    : m_db(db), m_draw(std::move(draw)), m_reg(reg)
{
}

twreg::Value RegistryIntake::value(const std::vector<twreg::NamedValue>& values, const QString& name) const
{
    for (const twreg::NamedValue& v : values)
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return v.value;
    return {};
}

RegistryIntake::Result RegistryIntake::check_registry()
{
    return tw::trapped(QStringLiteral("Procedure: check_registry"), [&] { return walkOnce(); });
}

RegistryIntake::Result RegistryIntake::walkOnce()
{
    Result result;
    const QStringList names = m_reg.subkeys(Root::LocalMachine, kMessagesKey);

    QSet<QString> present;
    for (const QString& n : names)
        present.insert(n.toCaseFolded());
    for (auto it = m_queuedStuck.begin(); it != m_queuedStuck.end();)
        it = present.contains(*it) ? std::next(it) : m_queuedStuck.erase(it);

    struct Taken {
        QString name;
        IntakeMessage message;
    };
    std::vector<Taken> taken;
    for (const QString& name : names) {
        const QString path = subkeyPath(name);
        if (m_queuedStuck.contains(name.toCaseFolded())) {
            // Its message went out already: only the deletion is tried again.
            if (m_reg.deleteKey(Root::LocalMachine, path) != Status::Failed)
                m_queuedStuck.remove(name.toCaseFolded());
            continue;
        }
        // One read of all values: the writer sets Ready last, so a ready subkey read whole is
        // complete.
        const std::vector<twreg::NamedValue> values = m_reg.values(Root::LocalMachine, path);
        if (!is_ready(value(values, QStringLiteral("Ready"))))
            continue;
        if (m_reg.writeDword(Root::LocalMachine, path, QStringLiteral("Status"), quint32(MessageStatus::TakenUp))
            == Status::NotFound)
            continue;  // the writer took it back
        IntakeMessage m{trim_blanks(textOf(value(values, QStringLiteral("To")))).toLower(),
                        trim_blanks(textOf(value(values, QStringLiteral("From")))),
                        trim_blanks(textOf(value(values, QStringLiteral("Message"))))};
        if (m.recipient.isEmpty() || m.text.isEmpty()) {
            result.incomplete << name;
            continue;
        }
        taken.push_back({name, m});
    }
    if (taken.empty())
        return result;

    std::vector<bool> queued(taken.size(), false);
    {
        twdb::Transaction tx(m_db);
        IntakeRowWriter writer(m_db, m_draw);
        for (size_t i = 0; i < taken.size(); ++i)
            queued[i] = writer.write(taken[i].message);
        tx.commit();
    }
    tw::do_events();

    // The subkeys change only once the rows are committed: a failed write leaves them for the
    // next try.
    auto finish = [&](const QString& path, MessageStatus status) {
        return m_reg.writeDword(Root::LocalMachine, path, QStringLiteral("Status"), quint32(status)) == Status::Ok
               && m_reg.deleteValue(Root::LocalMachine, path, QStringLiteral("Ready")) == Status::Ok;
    };
    for (size_t i = 0; i < taken.size(); ++i) {
        const QString path = subkeyPath(taken[i].name);
        if (queued[i]) {
            result.queued << taken[i].name;
            if (m_reg.deleteKey(Root::LocalMachine, path) == Status::Failed) {
                qWarning("registry message %s was queued but cannot be deleted", qPrintable(taken[i].name));
                if (!finish(path, MessageStatus::QueuedNotDeleted))
                    m_queuedStuck.insert(taken[i].name.toCaseFolded());
            }
        } else {
            result.unknown << taken[i].name;
            finish(path, MessageStatus::UnknownRecipient);
        }
    }
    return result;
}

}  // namespace mainwin
