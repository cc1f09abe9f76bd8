#include "tests/support/lib/engine_db.h"

#include "platform/seams/clock.h"

namespace twtest {

namespace {

using twdb::FieldType;
using twdb::TableDef;

TableDef messages()
{
    return {QStringLiteral("tw_messages"),
            {{QStringLiteral("tw_recipient"), FieldType::Text, 40},
             {QStringLiteral("tw_pin"), FieldType::Text, 40},
             {QStringLiteral("tw_message"), FieldType::Memo, 0},
             {QStringLiteral("tw_carrier"), FieldType::Text, 40},
             {QStringLiteral("tw_date_time_requested"), FieldType::Date, 0},
             {QStringLiteral("tw_date_time_sent"), FieldType::Date, 0},
             {QStringLiteral("tw_from"), FieldType::Text, 80},
             {QStringLiteral("tw_sent"), FieldType::Boolean, 0},
             {QStringLiteral("tw_error"), FieldType::Boolean, 0},
             {QStringLiteral("tw_scheduled"), FieldType::Boolean, 0},
             {QStringLiteral("tw_repeat_interval"), FieldType::Long, 0},
             {QStringLiteral("tw_repeat_stop"), FieldType::Date, 0},
             {QStringLiteral("tw_message_id"), FieldType::AutoLong, 0},
             {QStringLiteral("tw_retries"), FieldType::Integer, 0},
             {QStringLiteral("tw_last_try"), FieldType::Date, 0},
             {QStringLiteral("tw_transaction"), FieldType::Long, 0},
             {QStringLiteral("tw_priority"), FieldType::Long, 0}},
            {}};
}

TableDef carriers()
{
    return {QStringLiteral("tw_carriers"),
            {{QStringLiteral("tw_name"), FieldType::Text, 40},
             {QStringLiteral("tw_phone_number"), FieldType::Text, 80},
             {QStringLiteral("tw_modem_settings"), FieldType::Text, 15},
             {QStringLiteral("tw_maxchars"), FieldType::Integer, 0},
             {QStringLiteral("tw_init_string"), FieldType::Text, 80},
             {QStringLiteral("tw_retries"), FieldType::Integer, 0},
             {QStringLiteral("tw_message_limit"), FieldType::Integer, 0},
             {QStringLiteral("tw_dial_type"), FieldType::Text, 40},
             {QStringLiteral("tw_auth_type"), FieldType::Integer, 0},
             {QStringLiteral("tw_auth_user"), FieldType::Text, 80},
             {QStringLiteral("tw_auth_pass"), FieldType::Text, 80},
             {QStringLiteral("tw_relay_mail"), FieldType::Boolean, 0},
             {QStringLiteral("tw_relay_server"), FieldType::Text, 80},
             {QStringLiteral("tw_priority"), FieldType::Long, 0}},
            {}};
}

TableDef recipients()
{
    return {QStringLiteral("tw_recipients"),
            {{QStringLiteral("tw_name"), FieldType::Text, 40},
             {QStringLiteral("tw_full_name"), FieldType::Text, 40},
             {QStringLiteral("tw_id"), FieldType::Text, 80},
             {QStringLiteral("tw_carrier"), FieldType::Text, 40},
             {QStringLiteral("tw_maxchars"), FieldType::Integer, 0},
             {QStringLiteral("tw_alpha"), FieldType::Boolean, 0},
             {QStringLiteral("tw_on_call"), FieldType::Boolean, 0},
             {QStringLiteral("tw_ad_hoc"), FieldType::Boolean, 0},
             {QStringLiteral("tw_drop_control"), FieldType::Boolean, 0},
             {QStringLiteral("tw_group"), FieldType::Boolean, 0},
             {QStringLiteral("tw_SendSubject"), FieldType::Boolean, 0},
             {QStringLiteral("tw_remove_from"), FieldType::Boolean, 0},
             {QStringLiteral("tw_extra1"), FieldType::Text, 80},
             {QStringLiteral("tw_extra2"), FieldType::Text, 80},
             {QStringLiteral("tw_priority"), FieldType::Long, 0}},
            {}};
}

TableDef settings()
{
    return {QStringLiteral("tw_settings"),
            {{QStringLiteral("tw_id"), FieldType::AutoLong, 0},
             {QStringLiteral("tw_category"), FieldType::Text, 40},
             {QStringLiteral("tw_name"), FieldType::Text, 40},
             {QStringLiteral("tw_value"), FieldType::Text, 255}},
            {}};
}

QString withSlash(const QString& f) { return f.endsWith(u'/') ? f : f + u'/'; }

QVariant nullable(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(); }

}  // namespace

std::vector<twdb::TableDef> engineGlobalTables() { return {messages(), carriers(), recipients(), settings()}; }
std::vector<twdb::TableDef> engineUserTables() { return {settings()}; }

void createEngineDatabases(const QString& globalFolder, const QString& userFolder, const QVariant& version)
{
    twdb::Database::create(withSlash(globalFolder) + QStringLiteral("twp.mdb"), engineGlobalTables(),
                           [&](twdb::Database& db) {
                               if (version.isValid())
                                   setSetting(db, QStringLiteral("database"), QStringLiteral("version"), version);
                           });
    twdb::Database::create(withSlash(userFolder) + QStringLiteral("twp.mdb"), engineUserTables());
}

void setSetting(twdb::Database& db, const QString& category, const QString& name, const QVariant& value)
{
    deleteSetting(db, category, name);
    db.execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text; "
                              "INSERT INTO tw_settings (tw_category, tw_name, tw_value) VALUES ([1], [2], [3])"),
               {category, name, value.isValid() ? QVariant(value.toString()) : QVariant()});
}

void deleteSetting(twdb::Database& db, const QString& category, const QString& name)
{
    db.execute(QStringLiteral("PARAMETERS [1] Text, [2] Text; "
                              "DELETE FROM tw_settings WHERE tw_category = [1] AND tw_name = [2]"),
               {category, name});
}

void addCarrier(twdb::Database& db, const QString& name, const QVariant& dialType, const QVariant& priority)
{
    db.execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Long; "
                              "INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_priority, tw_phone_number) "
                              "VALUES ([1], [2], [3], '5551234')"),
               {name, dialType, priority});
}

qint64 addMessage(twdb::Database& db, const MessageRow& m)
{
    const QDateTime now = tw::clock().now();
    db.execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text, [4] Long, [5] DateTime, [6] DateTime, "
                              "[7] Bit, [8] Bit, [9] Bit; "
                              "INSERT INTO tw_messages (tw_recipient, tw_carrier, tw_message, tw_priority, "
                              "tw_date_time_requested, tw_last_try, tw_sent, tw_error, tw_scheduled, tw_retries) "
                              "VALUES ([1], [2], [3], [4], [5], [6], [7], [8], [9], 0)"),
               {m.recipient, m.carrier, m.message, m.priority, m.requested.isValid() ? m.requested : now,
                nullable(m.lastTry.isValid() ? m.lastTry : now.addYears(-1)), m.sent, m.error, m.scheduled});
    return db.lastInsertId();
}

qint64 countMessages(twdb::Database& db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM tw_messages")).toLongLong();
}

}  // namespace twtest
