#pragma once
// The row every intake path (the command line, drop files, registry messages, window messages)
// writes for one message to one recipient: written only when the directory holds the recipient, with the
// recipient's carrier, requested now, a fresh transaction number, and a last try set back by the
// retry interval so that the engine may try the row as soon as it is pending.
//
// The caller holds the database transaction around a batch of writes; the transaction numbers
// must be drawn on the same connection (core::draw_unique(db) does), so that a batch rolled back
// takes its draws with it.
#include "common/trim_blanks.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace platform::db {
class Database;
}

namespace core {

// Draws the next transaction number from the shared counter.
using DrawUnique = std::function<long()>;

// The widths of the queue's text fields: a longer text is refused by the database.
constexpr int kRecipientWidth = 40;
constexpr int kSenderWidth = 80;
constexpr int kPinWidth = 40;

struct IntakeMessage {
    QString recipient;  // short name, prepared by the intake path
    QString sender;
    QString text;
    bool operator==(const IntakeMessage&) const = default;
};

using common::trim_blanks;

class IntakeRowWriter {
public:
    // Reads the present time and connector.retry_interval once, for every row of the batch; a
    // caller that runs before the settings are loaded hands in the interval it read itself.
    IntakeRowWriter(platform::db::Database& db, DrawUnique draw, std::optional<long> retryInterval = std::nullopt);

    // The recipient's carrier, or nothing when tw_recipients has no such name (compared without
    // regard to case).
    std::optional<QString> lookup(const QString& recipient);

    // Writes the intake row when the directory holds the recipient and answers true; answers false
    // and writes nothing otherwise. A sender longer than its field is cut to fit.
    bool write(const IntakeMessage& m);

    // Writes the intake row for a recipient whose carrier lookup() already found.
    void write_known(const IntakeMessage& m, const QString& carrier) { insert(m, carrier, false); }

    // A row that shows, among the failed messages, a message that could not be queued because its
    // recipient is not in the directory: failed at once, with a transaction number of this run so
    // that the failure counter and warning report it.
    void write_failed(const IntakeMessage& m);

    const QDateTime& now() const { return m_now; }

private:
    void insert(const IntakeMessage& m, const QString& carrier, bool failed);

    platform::db::Database& m_db;
    DrawUnique m_draw;
    QDateTime m_now;
    QDateTime m_lastTry;
};

}  // namespace core
