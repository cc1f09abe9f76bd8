#include "twp/mainwin/heartbeat_work.h"

#include "platform/db/db_error.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/views/monitor_lines.h"

namespace mainwin {

namespace {

// Thrown past every trap (it is neither a program error nor a standard exception) up to
// left_to_next_beat.
struct NextBeat {};

}  // namespace

// The waits of the queue work, counted: what runs inside one is not the queue work's own, and
// has the database's own busy time-out.
class BriefTries::Waits : public platform::Waiter {
public:
    Waits(platform::Waiter& outer, platform::db::Database& db, int busy_ms)
        : m_outer(outer), m_db(db), m_busy_ms(busy_ms)
    {
    }
    void sleepMs(qint64 ms) override
    {
        const Inside in(*this);
        m_outer.sleepMs(ms);
    }
    bool waitUntil(const std::function<bool()>& done, qint64 ms) override
    {
        const Inside in(*this);
        return m_outer.waitUntil(done, ms);
    }
    bool waitForFd(int fd, platform::FdEvent what, qint64 ms) override
    {
        const Inside in(*this);
        return m_outer.waitForFd(fd, what, ms);
    }
    void processEvents() override
    {
        const Inside in(*this);
        m_outer.processEvents();
    }
    bool inside() const { return m_depth > 0; }
    platform::Waiter& outer() const { return m_outer; }

private:
    struct Inside {
        explicit Inside(Waits& w) : m_w(w)
        {
            if (m_w.m_depth++ == 0)
                m_w.m_db.setBusyTimeout(m_w.m_busy_ms);
        }
        ~Inside()
        {
            if (--m_w.m_depth == 0)
                m_w.m_db.setBusyTimeout(kHeartbeatBusyMs);
        }
        Waits& m_w;
    };
    platform::Waiter& m_outer;
    platform::db::Database& m_db;
    int m_busy_ms;
    int m_depth = 0;
};

class BriefTries::Policy : public platform::ErrorPolicy {
public:
    Policy(platform::ErrorPolicy& outer, const Waits& waits) : m_outer(outer), m_waits(waits) {}
    void report(const QString& procedure, const platform::TwError& error, platform::RetryState& state) override
    {
        const auto* db = dynamic_cast<const platform::db::DbError*>(&error);
        if (db && db->condition() == platform::db::Condition::Locked && !m_waits.inside())
            throw NextBeat{};
        m_outer.report(procedure, error, state);
    }
    void warn(const QString& procedure, const QString& text) override { m_outer.warn(procedure, text); }
    platform::ErrorPolicy& outer() const { return m_outer; }

private:
    platform::ErrorPolicy& m_outer;
    const Waits& m_waits;
};

BriefTries::BriefTries(platform::db::Database& db) : m_db(db), m_busy_ms(db.busyTimeout())
{
    // Wrap the installed waiter, not platform::waiter(): that one forwards to whatever is installed,
    // which is about to be this wrapper.
    m_waits = std::make_unique<Waits>(*platform::installedWaiter(), db, m_busy_ms);
    m_policy = std::make_unique<Policy>(platform::errorPolicy(), *m_waits);
    platform::setWaiter(m_waits.get());
    platform::setErrorPolicy(m_policy.get());
    m_db.setBusyTimeout(kHeartbeatBusyMs);
}

BriefTries::~BriefTries()
{
    m_db.setBusyTimeout(m_busy_ms);
    platform::setErrorPolicy(&m_policy->outer());
    platform::setWaiter(&m_waits->outer());
}

bool BriefTries::left_to_next_beat(const std::function<void()>& work)
{
    try {
        work();
        return false;
    } catch (const NextBeat&) {
        return true;
    }
}

void tell_problem(const QString& procedure, const QString& text)
{
    views::monitor_lines().append(text);
    // The warning's box waits for the user after the tick: a tick that waited for it would take
    // nothing in and supervise no engine until someone answered.
    platform::runAfterHolds([procedure, text] { platform::errorPolicy().warn(procedure, text); });
}

void report_registry_problem(const QString& problem)
{
    tell_problem(QStringLiteral("Procedure: check_registry"),
                 problem
                     + QStringLiteral(" Messages that other programs leave in the registry are not taken in until "
                                      "Tidewell Pro can read it again. A program that rewrites the file must give "
                                      "it the group and mode the old file had."));
}

void report_registry_refused_keys(const QString& refused)
{
    tell_problem(QStringLiteral("Procedure: check_registry"), refused);
}

void report_bad_drop_files(const QStringList& lines)
{
    for (const QString& line : lines)
        views::monitor_lines().append(line);
}

}  // namespace mainwin
