#include "twp/core/integration.h"

#include "platform/process/named_lock.h"
#include "platform/registry/registry.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/core/db_access.h"
#include "twp/core/twnet_state.h"

#include <QSet>
#include <algorithm>

namespace core {

namespace {

constexpr auto HKLM = platform::reg::Root::LocalMachine;

QVariant toVariant(const platform::reg::Value& v)
{
    if (v.isText())
        return v.text;
    if (v.isDword())
        return v.asInt();
    return {};
}

platform::proc::NamedLock& runningMarker()
{
    static platform::proc::NamedLock lock(QString::fromLatin1(platform::proc::kRunningMarker));
    return lock;
}

// True when the key holds exactly these names, each as the number 0, and no subkeys.
bool alreadyListed(const QString& key, const QStringList& names)
{
    platform::reg::Registry& reg = platform::reg::registry();
    if (!reg.keyExists(HKLM, key) || !reg.subkeys(HKLM, key).isEmpty())
        return false;
    const std::vector<platform::reg::NamedValue> values = reg.values(HKLM, key);
    if (values.size() != size_t(names.size()))
        return false;
    const QSet<QString> wanted(names.begin(), names.end());
    return std::all_of(values.begin(), values.end(), [&](const platform::reg::NamedValue& v) {
        return v.value == platform::reg::Value::ofDword(0) && wanted.contains(v.name);
    });
}

void exportNames(const QString& key, bool groups)
{
    // The whole list is one rewrite of the hive (a directory may hold ten thousand names), and
    // none when the key already lists exactly these names, as at most starts. An error skips its
    // step: a query that cannot run leaves the subkey empty.
    QStringList names;
    try {
        open_database();
        auto rs = global_db().cursor(QStringLiteral("select tw_name from tw_recipients where (tw_group = [1])")
                                         .prepend(QStringLiteral("PARAMETERS [1] Bit; ")),
                                     {groups});
        for (; !rs.eof(); rs.moveNext())
            names << rs.text(QStringLiteral("tw_name"));
        // Only once the read is done: a handler that runs meanwhile must find no read open on
        // the shared connection.
        platform::do_events();
    } catch (const platform::ProgramExit&) {
        throw;
    } catch (const std::exception&) {
    }
    if (alreadyListed(key, names))
        return;
    platform::reg::Batch batch;
    batch.deleteKey(key).createKey(key);
    for (const QString& name : names)
        batch.writeDword(key, name, 0);
    platform::reg::registry().apply(HKLM, batch);
}

}  // namespace

QVariant reg_read_machine(const QString& key, const QString& name)
{
    return toVariant(platform::reg::registry().readValue(HKLM, key, name));
}

QString reg_read_user(const QString& key, const QString& name)
{
    const QVariant v = toVariant(platform::reg::registry().readValue(platform::reg::Root::CurrentUser, key, name));
    return v.isValid() ? v.toString() : QString();
}

void reg_create_key(const QString& key, platform::reg::Root root) { platform::reg::registry().createKey(root, key); }

void reg_write_machine(const QString& key, const QString& name, const QVariant& value, int type)
{
    if (type == REG_SZ)
        platform::reg::registry().writeText(HKLM, key, name, value.toString());
    else if (type == REG_DWORD)
        platform::reg::registry().writeDword(HKLM, key, name, quint32(value.toLongLong()));
}

QString reg_enum_key(platform::reg::Root root, const QString& key, int index)
{
    const QStringList names = platform::reg::registry().subkeys(root, key);
    return index >= 0 && index < names.size() ? names[index] : QString();
}

void reg_delete_key(platform::reg::Root root, const QString& key)
{
    QString path = key;
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    platform::reg::registry().deleteKey(root, path);
}

void UpdateIntegrationSettings(quint32 mainWindowHandle)
{
    platform::trapped(QStringLiteral("Procedure: UpdateIntegrationSettings"), [&] {
        // One rewrite of the hive for the whole key.
        platform::reg::Batch b;
        for (const QString& k : {kTransferKey, kMessagesKey, kRecipientsKey, kGroupsKey})
            b.createKey(k);
        const State& s = state();
        b.writeText(kTransferKey, QStringLiteral("PollingDirectory"), s.global_db_folder);
        const QString local = s.local_db_mode ? QStringLiteral(" /localdb") : QString();
        b.writeText(kTransferKey, QStringLiteral("StartCommand"),
                    s.app_folder + kProgramFile + local + QStringLiteral(" /minimized"));
        b.writeText(kTransferKey, QStringLiteral("SendCommand"), s.app_folder + kProgramFile + local);
        b.writeText(kTransferKey, QStringLiteral("DBDir"), s.global_db_folder);
        b.writeDword(kTransferKey, QStringLiteral("Handle"), mainWindowHandle);
        b.writeDword(kTransferKey, QStringLiteral("Stop"), 0);
        platform::reg::registry().apply(HKLM, b);
    });
}

void export_recipient_names() { exportNames(kRecipientsKey, false); }
void export_group_names() { exportNames(kGroupsKey, true); }

void UpdateIntegrationRunning(qint32 runningState)
{
    platform::trapped(QStringLiteral("Procedure: UpdateIntegrationRunning"), [&] {
        reg_create_key(kTransferKey);
        reg_write_machine(kTransferKey, QStringLiteral("Running"), runningState, REG_DWORD);
        if (runningState == 1)
            runningMarker().acquire();
        else
            runningMarker().release();
    });
}

bool IntegrationStopRequest()
{
    const QVariant v = reg_read_machine(kTransferKey, QStringLiteral("Stop"));
    if (!v.isValid())
        return false;
    if (v.typeId() == QMetaType::Int)
        return v.toInt() == 1;
    // A text counts when it reads as the number 1.
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok && d == 1.0;
}

void get_reg_values()
{
    const QVariant pw = reg_read_machine(kProgramKey, QStringLiteral("DB_Password"));
    if (pw.isValid())
        state().db_password = pw.toString().trimmed();
    const QVariant local = reg_read_machine(kProgramKey, QStringLiteral("LocalDB"));
    if (local.typeId() == QMetaType::Int) {
        state().local_db_registry = local.toInt() != 0;
    } else if (local.isValid()) {
        // "True"/"False" or a number in text; anything else leaves the flag as it was.
        const QString t = local.toString().trimmed();
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok)
            state().local_db_registry = d != 0;
        else if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            state().local_db_registry = true;
        else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            state().local_db_registry = false;
    }
}

void put_reg_values()
{
    // The key is created first so the password in hand is never lost because the key was missing.
    reg_create_key(kProgramKey);
    reg_write_machine(kProgramKey, QStringLiteral("DB_Password"), state().db_password, REG_SZ);
}

}  // namespace core
