#include "twpdial/engine/dispatcher.h"

#include "platform/db/database.h"
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/message_format.h"
#include "twpdial/engine/status_lines.h"

#include <QDateTime>
#include <QSet>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace twpdial {

namespace {

QSet<QString>& loggedSkips()
{
    static QSet<QString> lines;
    return lines;
}

}  // namespace

const std::array<Protocol, 9>& protocols()
{
    static const std::array<Protocol, 9> table{{{"tap", true},
                                                {"gsm", true},
                                                {"ucp", true},
                                                {"ton", true},
                                                {"fax", true},
                                                {"fxs", false},
                                                {"eml", false},
                                                {"snp", false},
                                                {"wct", false}}};
    return table;
}

const Protocol* find_protocol(const QString& code)
{
    for (const Protocol& p : protocols())
        if (code == QLatin1String(p.code))
            return &p;
    return nullptr;
}

Dispatch choose_sender(const QVariant& dialType, long commPort, const QString& badPortSetting,
                       ConnectionFactory& factory)
{
    if (!dialType.isValid() || dialType.isNull())
        return {Dispatch::Kind::NullCode, {}, nullptr};
    const QString code = dialType.toString().left(3);
    const Protocol* p = find_protocol(code);
    if (!p)
        return {Dispatch::Kind::UnknownCode, code, nullptr};
    if (p->needsPort && commPort == 0)
        return {badPortSetting.isEmpty() ? Dispatch::Kind::NeedsPort : Dispatch::Kind::BadPortSetting, code, nullptr};
    Sender* s = factory.sender(code);
    if (!s)
        return {Dispatch::Kind::NoSender, code, nullptr};
    return {Dispatch::Kind::Call, code, s};
}

QString skip_line(const QString& carrierName, const Dispatch& d, const QString& badPortSetting)
{
    const QString head = QStringLiteral("Carrier ") + carrierName + QStringLiteral(" skipped: ");
    switch (d.kind) {
    case Dispatch::Kind::Call: return {};
    case Dispatch::Kind::NeedsPort:
        // Said once, so that a message waiting on a modem that was never chosen does not look lost.
        return head
            + QStringLiteral("it sends through a modem and no Modem Port is set (Tools, Settings, "
                             "Connection); its messages wait until one is");
    case Dispatch::Kind::NullCode: return head + QStringLiteral("it has no protocol");
    case Dispatch::Kind::UnknownCode:
        return head + QStringLiteral("unknown protocol code \"") + d.code + QStringLiteral("\"");
    case Dispatch::Kind::NoSender:
        return head + QStringLiteral("no sender for protocol \"") + d.code + QStringLiteral("\"");
    case Dispatch::Kind::BadPortSetting:
        return head + QStringLiteral("the serial port setting \"") + badPortSetting
            + QStringLiteral("\" is not a port number from 0 to 64");
    }
    return {};
}

QString expand_login_name(const QString& text, const QString& login)
{
    QString out = text;
    out.replace(QLatin1String("%LoginName%"), login, Qt::CaseSensitive);
    return out;
}

QString due_query()
{
    return QStringLiteral("SELECT c.tw_name, c.tw_phone_number, c.tw_modem_settings, c.tw_maxchars, c.tw_init_string, "
                          "c.tw_retries, c.tw_message_limit, c.tw_dial_type, c.tw_relay_mail, c.tw_relay_server, "
                          "c.tw_auth_type, c.tw_auth_user, c.tw_auth_pass, c.tw_priority ")
        // The carriers are walked first and each one's unsent rows are found through the index
        // of unsent rows by carrier. CROSS JOIN fixes that order: left to choose, SQLite (which
        // has no statistics here) starts from the messages by the layout's tw_scheduled index,
        // where every sent row of the history matches, and reads the whole history every pass.
        + QStringLiteral("FROM tw_carriers as c ")
        + QStringLiteral("CROSS JOIN tw_messages as m ON c.tw_name = m.tw_carrier ")
        + QStringLiteral("WHERE ((m.tw_sent = false) and (m.tw_scheduled = true) and (m.tw_last_try < ?)) ")
        // Rows equal in both priorities come carrier by carrier: a carrier whose rows were split
        // by another's would be served a second time in the pass with nothing left to send, and
        // that empty run would count against it as a failed one.
        + QStringLiteral("ORDER BY m.tw_priority ASC, c.tw_priority ASC, c.tw_name ASC");
}

void reset_skip_lines() { loggedSkips().clear(); }

namespace {
template <class Row> CarrierRow carrierOf(const Row& rs)
{
    const auto text = [&](int i) { return rs.value(i).toString(); };
    const auto number = [&](int i) { return rs.value(i).toLongLong(); };
    CarrierRow r;
    r.tw_name = text(0);
    r.tw_phone_number = text(1);
    r.tw_modem_settings = text(2);
    r.tw_maxchars = number(3);
    r.tw_init_string = text(4);
    r.tw_retries = number(5);
    r.tw_message_limit = number(6);
    r.tw_dial_type = rs.value(7);
    r.tw_relay_mail = rs.value(8).toBool();
    r.tw_relay_server = text(9);
    r.tw_auth_type = number(10);
    r.tw_auth_user = text(11);
    r.tw_auth_pass = text(12);
    r.tw_priority = rs.value(13);
    return r;
}
}  // namespace

CarrierRow CarrierRow::fromRecord(const platform::db::Cursor& rs) { return carrierOf(rs); }

}  // namespace twpdial

namespace twpdial::frmRHSched {

namespace {

template <class F> auto step(F&& f) -> decltype(f())
{
    return trapped(QStringLiteral("Procedure: Send"), std::forward<F>(f));
}

// A carrier its sender cannot use as it stands: no call is placed, and its pending messages
// fail for good after the reason, which names the carrier and the field.
void failUnusableCarrier(const twpdial::CarrierRow& row, const QString& problem)
{
    LogIt(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
          QStringLiteral("Carrier ") + row.tw_name + QStringLiteral(" cannot be used. ") + problem);
    LogIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
          QStringLiteral("Marking pending messages as bad"));
    twpdial::DeliveryQueue(pass(), QStringLiteral("Send")).failPending();
}

// The sender values and limits for a new carrier, then its sender.
void serveCarrier(const twpdial::CarrierRow& row)
{
    twpdial::PassContext& p = pass();
    p.carrier_name = row.tw_name;
    twpdial::mdlRHSched::load_settings();
    step([&] {
        const QString login = twpdial::mdlRHSched::get_login_name();
        p.sender_name = twpdial::trim_blanks(twpdial::expand_login_name(
            twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"), QStringLiteral("sender")), login));
        p.sender_address = twpdial::expand_login_name(
            twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"), QStringLiteral("sender_email")), login);
    });
    p.limits = twpdial::AttemptLimits{};

    const twpdial::mdlRHSched::State& s = twpdial::mdlRHSched::state();
    const twpdial::Dispatch d = twpdial::choose_sender(row.tw_dial_type, s.comm_port, s.bad_port_setting,
                                                       p.connections());
    if (d.kind == twpdial::Dispatch::Kind::Call) {
        const QString problem = step([&] { return d.sender->carrierProblem(row, p); });
        if (!problem.isEmpty()) {
            failUnusableCarrier(row, problem);
            return;
        }
        // A sender handles its own errors; one that escapes it is the pass's.
        step([&] { d.sender->run(row, p); });
        return;
    }
    const QString line = twpdial::skip_line(row.tw_name, d, s.bad_port_setting);
    if (!line.isEmpty() && !twpdial::loggedSkips().contains(line)) {
        twpdial::loggedSkips().insert(line);
        LogIt(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"), line);
    }
}

}  // namespace

void Send()
{
    twpdial::PassContext& p = pass();
    // What a pass takes once for all its messages: the zone checked, the log open, the
    // templates read.
    platform::followSystemZoneFile();
    const twpdial::EngineLog::PassHold log(twpdial::engineLog());
    const twpdial::TemplatesForPass templates;
    platform::do_events();

    // The rows are read whole before the first sender is called: no statement stays open while
    // the senders wait or work on the same tables.
    const std::vector<twpdial::CarrierRow> rows = step([] {
        const qint64 interval = twpdial::mdlRHSched::get_setting_long(QStringLiteral("connector"),
                                                                      QStringLiteral("retry_interval"));
        const QDateTime cutoff = platform::clock().now().addSecs(-interval);
        std::vector<twpdial::CarrierRow> out;
        for (platform::db::Cursor c = twpdial::mdlRHSched::global_db().cursor(twpdial::due_query(), {cutoff}); !c.eof();
             c.moveNext())
            out.push_back(twpdial::CarrierRow::fromRecord(c));
        return out;
    });
    platform::do_events();

    for (const twpdial::CarrierRow& row : rows) {
        if (row.tw_name != p.carrier_name)
            serveCarrier(row);
        if (!step([] { return platform::ipc::mainWindowExists(); }))
            break;
        step([] {
            QString idle;
            SendToClient(idle, platform::ipc::COPYDATA_STATUS);
        });
    }
    p.carrier_name.clear();
    step([&] { twpdial::settle_sent_marks(p.database()); });
}

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

namespace {

std::function<std::optional<QString>()>& loginSource()
{
    static std::function<std::optional<QString>()> source;
    return source;
}

std::optional<QString> systemLoginName()
{
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name
        || !*found->pw_name)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

}  // namespace

QString get_login_name()
{
    const std::optional<QString> name = loginSource() ? loginSource()() : systemLoginName();
    return name ? *name : QStringLiteral("NotLoggedIn");
}

void set_login_name_source(std::function<std::optional<QString>()> source) { loginSource() = std::move(source); }

}  // namespace twpdial::mdlRHSched
