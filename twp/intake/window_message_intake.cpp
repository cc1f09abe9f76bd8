/*
 * Sorts incoming records into monitor lines, status texts and send requests, and turns the
 * requests into database rows later. ReceiveWM only appends a request to m_requests, and
 * check_wm_list hands the list to queueOnce under the error trap. The list is shortened only after
 * the commit, so a pass that throws leaves it whole for the next try.
 */
#include "twp/intake/window_message_intake.h"

#include "platform/db/database.h"
#include "platform/ipc/record.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"

namespace intake {

namespace {
const QString kSendPage = QStringLiteral("sendpage ");

// The text before / after the first blank; nothing when there is no blank or it is the last
// character.
std::optional<std::pair<QString, QString>> splitAtBlank(const QString& s)
{
    const qsizetype b = s.indexOf(u' ');
    if (b < 0 || b == s.size() - 1)
        return std::nullopt;
    return std::pair{s.left(b), s.mid(b + 1)};
}
}  // namespace

std::optional<core::IntakeMessage> parse_send_request(const QString& request)
{
    const auto first = splitAtBlank(request);
    if (!first)
        return std::nullopt;
    // Only the first two blanks divide the request: "bob ann hello there" gives "bob", "ann" and
    // "hello there".
    const auto second = splitAtBlank(first->second);
    if (!second)
        return std::nullopt;
    core::IntakeMessage m{first->first, second->first, second->second};
    // The sender is not tested: "bob  hi", with two blanks, passes with an empty sender and the
    // text "hi".
    if (m.recipient.isEmpty() || m.text.isEmpty())
        return std::nullopt;
    return m;
}

WindowMessageIntake::WindowMessageIntake(platform::db::Database& db, core::DrawUnique draw)
    : m_db(db), m_draw(std::move(draw))
{
}

ReceivedRecord WindowMessageIntake::ReceiveWM(quint32 kind, const QString& text)
{
    if (kind != platform::ipc::COPYDATA_MONITOR && kind != platform::ipc::COPYDATA_STATUS)
        return {};
    QString t = text;
    // Cutting at the first zero character comes before the prefix test, so a stored request holds
    // none.
    if (const qsizetype zero = t.indexOf(QChar(0)); zero >= 0)
        t.truncate(zero);
    if (kind == platform::ipc::COPYDATA_MONITOR)
        return {ReceivedRecord::Action::MonitorLine, t};
    // The text must be longer than the nine-character prefix; a bare "sendpage " falls through and
    // becomes a status text.
    if (t.size() > kSendPage.size() && t.left(kSendPage.size()).toLower() == kSendPage) {
        m_requests << t.mid(kSendPage.size());
        return {ReceivedRecord::Action::Stored, {}};
    }
    return {ReceivedRecord::Action::StatusText, t};
}

WindowMessageIntake::Result WindowMessageIntake::check_wm_list()
{
    return platform::trapped(QStringLiteral("Procedure: check_wm_list"), [&] { return queueOnce(); });
}

WindowMessageIntake::Result WindowMessageIntake::queueOnce()
{
    Result result;
    if (m_requests.isEmpty())
        return result;
    // Fixed before the loop, so that the removal below takes exactly the requests handled here,
    // dropped and failed ones included.
    const qsizetype count = m_requests.size();
    {
        platform::db::Transaction tx(m_db);
        core::IntakeRowWriter writer(m_db, m_draw);
        for (qsizetype i = 0; i < count; ++i) {
            const std::optional<core::IntakeMessage> m = parse_send_request(m_requests[i]);
            if (!m) {
                ++result.dropped;
                qWarning("window message: a send request without recipient, sender and message dropped (%d characters)",
                         int(m_requests[i].size()));
                continue;
            }
            if (writer.write(*m)) {
                ++result.queued;
            } else {
                writer.write_failed(*m);
                ++result.failed;
            }
        }
        tx.commit();
    }
    // Only what was committed leaves the list; requests that came meanwhile wait for the next
    // heartbeat.
    m_requests.remove(0, count);
    platform::do_events();
    return result;
}

}  // namespace intake
