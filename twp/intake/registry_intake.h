#pragma once
// Takes in the messages other programs leave in the registry: one subkey of
// HKEY_LOCAL_MACHINE\SOFTWARE\Corvane\Transfer\Messages per message, with the texts To, From and
// Message, and Ready = 1 written last. At every heartbeat each ready subkey is marked Status = 1,
// and, when To and Message are not empty, its message is queued (all of one heartbeat in one
// database transaction) and the subkey deleted. A subkey that is not ready, or whose To or Message
// is empty, is left as it is and looked at again at the next heartbeat.
//
// What the writing program sees:
//   Status 1, subkey gone   the message was queued
//   Status 1, subkey kept   taken up, but To or Message is empty
//   Status 2, Ready gone    To names no recipient or group of the directory; nothing was queued
//   Status 3, Ready gone    queued, but the subkey could not be deleted
// Ready is removed with a final Status so that the subkey is not taken up again; a writer that
// puts a new message into the same subkey writes Ready = 1 again.
#include "platform/registry/registry.h"
#include "twp/core/integration.h"
#include "twp/intake/intake_row.h"

#include <QSet>
#include <QStringList>

namespace mainwin {

enum class MessageStatus : quint32 { TakenUp = 1, UnknownRecipient = 2, QueuedNotDeleted = 3 };

class RegistryIntake {
public:
    RegistryIntake(twdb::Database& db, DrawUnique draw, twreg::Registry& reg = twreg::registry());

    struct Result {
        QStringList queued;      // subkey names whose message was queued
        QStringList unknown;     // subkeys naming a recipient the directory does not hold
        QStringList incomplete;  // ready subkeys with an empty To or Message
    };

    // One heartbeat's walk. Database errors go to the error policy as "Procedure: check_registry"
    // and the walk is made again.
    Result check_registry();

private:
    Result walkOnce();
    twreg::Value value(const std::vector<twreg::NamedValue>& values, const QString& name) const;

    twdb::Database& m_db;
    DrawUnique m_draw;
    twreg::Registry& m_reg;
    QSet<QString> m_queuedStuck;  // subkeys queued that could neither be deleted nor marked
};

// Whether a Ready value says the subkey is complete: the number 1, or a text that reads as it.
bool is_ready(const twreg::Value& v);

}  // namespace mainwin
