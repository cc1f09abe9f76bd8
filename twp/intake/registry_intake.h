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
//   Status 4, Ready gone    refused: To, From or Message holds a zero character; nothing was queued
// A Message longer than a drop file's is cut as a drop file's is (drop_file.h).
// Ready is removed with a final Status so that the subkey is not taken up again; a writer that
// puts a new message into the same subkey writes Ready = 1 again.
//
// A heartbeat's changes to the registry go in two batches (each one rewrite of the hive): the
// marks, and then the deletions and final statuses. Each message is queued once, whenever the
// program may be killed: the names and contents of the subkeys queued are recorded in the same
// database transaction as their rows, and a subkey that still shows Status 1 with the recorded
// content when it is taken up again is only deleted. The records go once their subkeys are gone;
// those left by a kill are dropped before the next marks, so that a new message that a writer
// puts under the same name, with the same content, is not taken for the old one.
#include "platform/registry/registry.h"
#include "twp/core/intake_row.h"
#include "twp/core/integration.h"

#include <QStringList>

namespace intake {

enum class MessageStatus : quint32 { TakenUp = 1, UnknownRecipient = 2, QueuedNotDeleted = 3, Refused = 4 };

class RegistryIntake {
public:
    RegistryIntake(platform::db::Database& db, core::DrawUnique draw,
                   platform::reg::Registry& reg = platform::reg::registry());

    struct Result {
        QStringList queued;  // subkey names whose message was queued
        QStringList unknown;  // subkeys naming a recipient the directory does not hold
        QStringList incomplete;  // ready subkeys with an empty To or Message
        QStringList refused;  // subkeys whose texts hold a zero character
        // Why the machine hive cannot be read, when this walk is the first to find it so (empty
        // at later walks while the cause lasts, and once the hive can be read again).
        QString newProblem;
        // Likewise, a key of the machine hive too deep to be read (the rest of the hive is read).
        QString newRefusedKeys;
    };

    // One heartbeat's walk. Database errors go to the error policy as "Procedure: check_registry"
    // and the walk is made again. A machine hive that cannot be read is said once in the result
    // (the caller tells the user); until then it reads as holding no messages.
    Result check_registry();

private:
    Result walkOnce();

    platform::db::Database& m_db;
    core::DrawUnique m_draw;
    platform::reg::Registry& m_reg;
    QString m_problem;  // the last problem told
    QString m_refusedKeys;  // and the last too-deep key
};

// Whether a Ready value says the subkey is complete: the number 1, or a text that reads as it.
bool is_ready(const platform::reg::Value& v);

}  // namespace intake
