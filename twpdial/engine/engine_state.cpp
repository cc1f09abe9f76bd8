#include "twpdial/engine/engine_state.h"

#include "platform/seams/tw_error.h"

namespace mdlRHSched {

State& state()
{
    static State s;
    return s;
}

void reset_state()
{
    State& s = state();
    s.user_db.reset();
    s.global_db.reset();
    s = State{};
    frmRHSched::pass() = twpdial::PassContext{};
}

twdb::Database& global_db()
{
    if (!state().global_db)
        throw tw::TwError(tw::err::ObjectNotSet, QStringLiteral("Object variable not set (global database)"));
    return *state().global_db;
}

const QStringList& winsock_state_names()
{
    static const QStringList names{
        QStringLiteral("Closed"),         QStringLiteral("Open"),
        QStringLiteral("Listening"),      QStringLiteral("Connection Pending"),
        QStringLiteral("Resolving Host"), QStringLiteral("Host Resolved"),
        QStringLiteral("Connecting"),     QStringLiteral("Connected"),
        QStringLiteral("Peer Closing Connection"), QStringLiteral("Error")};
    return names;
}

}  // namespace mdlRHSched

namespace twpdial {

twdb::Database& PassContext::database() const { return db ? *db : mdlRHSched::global_db(); }

}  // namespace twpdial

namespace frmRHSched {

twpdial::PassContext& pass()
{
    static twpdial::PassContext p;
    return p;
}

}  // namespace frmRHSched
