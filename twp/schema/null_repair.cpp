#include "twp/schema/null_repair.h"

#include "platform/db/database.h"
#include "platform/seams/clock.h"

#include <QTime>
#include <exception>

namespace schema {

namespace {

NullDefault text(const char* field, const char* value = "")
{
    return {QString::fromLatin1(field), NullFill::Value, QString::fromLatin1(value)};
}

NullDefault number(const char* field, int value) { return {QString::fromLatin1(field), NullFill::Value, value}; }

NullDefault now(const char* field) { return {QString::fromLatin1(field), NullFill::Now, {}}; }

NullDefault timeOfDay(const char* field, QTime t) { return {QString::fromLatin1(field), NullFill::TimeOfDay, t}; }

RepairStep settingsStep()
{
    return {QStringLiteral("tw_settings"), {}, {text("tw_category"), text("tw_name"), text("tw_value")}};
}

RepairStep presetsStep()
{
    return {QStringLiteral("tw_presets"), {}, {text("tw_description"), text("tw_recipient"), text("tw_message")}};
}

// A time of day is stored on the day the date type counts from, so it carries no date of its own.
QDateTime onBaseDay(QTime t) { return QDateTime(QDate(1899, 12, 30), t); }

QString parameterType(const NullDefault& d)
{
    if (d.fill != NullFill::Value)
        return QStringLiteral("datetime");
    return d.value.typeId() == QMetaType::QString ? QStringLiteral("text") : QStringLiteral("long");
}

QVariant fillValue(const NullDefault& d)
{
    switch (d.fill) {
    case NullFill::Now: return platform::clock().now();
    case NullFill::TimeOfDay: return onBaseDay(d.value.toTime());
    case NullFill::Value: break;
    }
    return d.value;
}

void repairField(platform::db::Database& db, const RepairStep& step, const NullDefault& d)
{
    QString sql = QStringLiteral("PARAMETERS 0 %1; UPDATE %2 SET %3 = [0] WHERE %3 IS NULL")
                      .arg(parameterType(d), step.table, d.field);
    if (!step.filter.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(step.filter);
    db.execute(sql, {fillValue(d)});
}

}  // namespace

const std::vector<RepairStep>& globalRepairSteps()
{
    static const std::vector<RepairStep> steps{
        // Sent messages are history: their Nulls stay as they are.
        {QStringLiteral("tw_messages"),
         QStringLiteral("tw_sent = False"),
         {text("tw_recipient"), text("tw_pin"), text("tw_message"), text("tw_carrier"), now("tw_date_time_requested"),
          text("tw_from"), number("tw_repeat_interval", 0), now("tw_repeat_stop"), number("tw_retries", 0),
          now("tw_last_try"), number("tw_transaction", 0)}},
        {QStringLiteral("tw_recipients"),
         {},
         {text("tw_name"), text("tw_full_name"), text("tw_id"), text("tw_carrier"), number("tw_maxchars", 240),
          text("tw_extra1"), text("tw_extra2")}},
        {QStringLiteral("tw_carriers"),
         {},
         {text("tw_name"), text("tw_phone_number"), text("tw_modem_settings", "1200,e,7,1"), text("tw_init_string"),
          text("tw_dial_type", "tap"), number("tw_maxchars", 240), number("tw_retries", 0),
          number("tw_message_limit", 0), number("tw_auth_type", 0), text("tw_auth_user"), text("tw_auth_pass"),
          text("tw_relay_server")}},
        {QStringLiteral("tw_groups"), {}, {text("tw_group"), text("tw_recipient")}},
        {QStringLiteral("tw_oncalltable"),
         {},
         {text("tw_group"), text("tw_recipient"), number("tw_start_day", 0), number("tw_stop_day", 0),
          timeOfDay("tw_start_time", QTime(8, 0)), timeOfDay("tw_stop_time", QTime(22, 0))}},
        settingsStep(),
        presetsStep(),
    };
    return steps;
}

const std::vector<RepairStep>& userRepairSteps()
{
    static const std::vector<RepairStep> steps{settingsStep(), presetsStep()};
    return steps;
}

void repairNulls(platform::db::Database& db, const std::vector<RepairStep>& steps)
{
    // Inside a transaction other work holds open on this connection the repair's writes would be
    // that work's, kept or undone with it: nothing is repaired then (the next open repairs).
    if (db.inTransaction())
        return;
    // One transaction for the whole database. When it cannot be begun (another process holds the
    // write lock past the busy time-out), the statements still run one by one, each on its own.
    bool inTx = false;
    try {
        db.begin();
        inTx = true;
    } catch (const std::exception&) {
    }
    for (const RepairStep& step : steps) {
        try {
            if (!db.hasTable(step.table))
                continue;
        } catch (const std::exception&) {
            continue;
        }
        for (const NullDefault& d : step.fields) {
            try {
                repairField(db, step, d);
            } catch (const std::exception&) {
                // A field the table lacks, or a value it refuses: that field keeps its Nulls.
            }
        }
    }
    if (!inTx)
        return;
    try {
        db.commit();
    } catch (const std::exception&) {
        try {
            db.rollback();
        } catch (const std::exception&) {
        }
    }
}

}  // namespace schema

namespace schema {

void repair_nulls(platform::db::Database& globalDb, platform::db::Database& userDb)
{
    schema::repairNulls(globalDb, schema::globalRepairSteps());
    schema::repairNulls(userDb, schema::userRepairSteps());
}

}  // namespace schema
