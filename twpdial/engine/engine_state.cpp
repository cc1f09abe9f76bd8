/*
 * Hands out the engine's shared state by reference from two function-local statics, built on first
 * use, so callers work on the same two objects. A pass without a database of its own falls back to
 * the global one, and that path throws while none is open.
 */
#include "twpdial/engine/engine_state.h"

#include "platform/seams/tw_error.h"

namespace twpdial::mdlRHSched {

State& state()
{
    static State s;
    return s;
}

void reset_state()
{
    State& s = state();
    // Closed by hand to fix the order, user before global; the assignment below goes in member
    // order, global first. References to the State stay valid, those to a Database do not.
    s.user_db.reset();
    s.global_db.reset();
    s = State{};
    twpdial::frmRHSched::pass() = twpdial::PassContext{};
}

platform::db::Database& global_db()
{
    if (!state().global_db)
        throw platform::TwError(platform::err::ObjectNotSet,
                                QStringLiteral("Object variable not set (global database)"));
    return *state().global_db;
}

const QStringList& winsock_state_names()
{
    static const QStringList names{QStringLiteral("Closed"),
                                   QStringLiteral("Open"),
                                   QStringLiteral("Listening"),
                                   QStringLiteral("Connection Pending"),
                                   QStringLiteral("Resolving Host"),
                                   QStringLiteral("Host Resolved"),
                                   QStringLiteral("Connecting"),
                                   QStringLiteral("Connected"),
                                   QStringLiteral("Peer Closing Connection"),
                                   QStringLiteral("Error")};
    return names;
}

}  // namespace twpdial::mdlRHSched

namespace twpdial {

platform::db::Database& PassContext::database() const { return db ? *db : twpdial::mdlRHSched::global_db(); }

}  // namespace twpdial

namespace twpdial::frmRHSched {

twpdial::PassContext& pass()
{
    static twpdial::PassContext p;
    return p;
}

}  // namespace twpdial::frmRHSched
