/*
 * Describes the tables of the global and the user database as plain data: one builder for each
 * table gives its name, its columns and its indexes, and two public functions gather the results
 * into lists. The lists are built on the first call and shared by reference afterwards. Both take
 * `tw_settings` and `tw_presets` from the same builders, so a change to either table reaches both
 * kinds of database. Column names are repeated as text in null_repair.cpp, where a statement that
 * fails is passed over, so a column renamed only here would silently keep its Nulls.
 */
#include "twp/schema/global_layout.h"

namespace schema {

namespace {

using platform::db::FieldType;
using platform::db::IndexDef;
using platform::db::TableDef;

// Every index of the layout is a plain ascending one-field index: neither primary nor unique.
IndexDef index(const char* name, const char* field)
{
    // The field goes in as a list of one. It has to name a column of the same table; nothing in
    // this helper checks that.
    return IndexDef{QString::fromLatin1(name), {QString::fromLatin1(field)}, false, false, {}};
}

// The number after a type is the width of a text column, and the other types carry 0. `tw_message`
// is a Memo because Display Setup allows a message length of up to 6000 characters, far beyond the
// 255 of the widest text column here. `tw_message_id` is an AutoLong, numbered by the database.
// `sent_index` lacks the prefix the other index names have.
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
            {index("tw_carrier_index", "tw_carrier"), index("tw_message_id_index", "tw_message_id"),
             index("sent_index", "tw_sent"), index("tw_scheduled_index", "tw_scheduled"),
             index("tw_error_index", "tw_error"), index("tw_priority_index", "tw_priority")}};
}

// `tw_carrier` is 40 wide like `tw_carrier` in `tw_messages` and `tw_name` in `tw_carriers`, so a
// name that fits one column fits the others; widen them together. The null repair covers the texts
// and `tw_maxchars` (240), but neither the Boolean columns nor `tw_priority`.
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
            {index("tw_name_index", "tw_name")}};
}

// `tw_carrier_index` is also the name of an index in `tw_messages`, there on `tw_carrier` and here
// on `tw_name`, so an index name identifies an index only together with its table.
// `tw_modem_settings` has room for 15 characters; the repair's default "1200,e,7,1" takes 10.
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
            {index("tw_carrier_index", "tw_name"), index("tw_cpriority_index", "tw_priority")}};
}

// Settings are told apart by category and name, but neither index is unique, so the layout itself
// does not prevent a second row for the same pair. Numbers and flags are kept as text too, such as
// "2000" or "-1".
TableDef settings()
{
    return {QStringLiteral("tw_settings"),
            {{QStringLiteral("tw_id"), FieldType::AutoLong, 0},
             {QStringLiteral("tw_category"), FieldType::Text, 40},
             {QStringLiteral("tw_name"), FieldType::Text, 40},
             {QStringLiteral("tw_value"), FieldType::Text, 255}},
            {index("tw_settings_id_index", "tw_id"), index("tw_settings_category_index", "tw_category")}};
}

// Part of the global database only. Creation puts one row in it, with `tw_unique` at the seed from
// the default rows, 1.
TableDef counters()
{
    return {QStringLiteral("tw_counters"),
            {{QStringLiteral("tw_id"), FieldType::AutoLong, 0}, {QStringLiteral("tw_unique"), FieldType::Long, 0}},
            {index("tw_counters_id_index", "tw_id")}};
}

// The index is not unique, so a group can fill several rows, one for each recipient.
TableDef groups()
{
    return {QStringLiteral("tw_groups"),
            {{QStringLiteral("tw_group"), FieldType::Text, 40}, {QStringLiteral("tw_recipient"), FieldType::Text, 40}},
            {index("tw_group_index", "tw_group")}};
}

// A day and a time are separate columns, and the times are Date fields. The null repair fills them
// on the base day 1899-12-30, 08:00 for the start and 22:00 for the stop, so only the time part of
// such a value has meaning.
TableDef onCallTable()
{
    return {QStringLiteral("tw_oncalltable"),
            {{QStringLiteral("tw_group"), FieldType::Text, 40},
             {QStringLiteral("tw_recipient"), FieldType::Text, 40},
             {QStringLiteral("tw_start_day"), FieldType::Integer, 0},
             {QStringLiteral("tw_start_time"), FieldType::Date, 0},
             {QStringLiteral("tw_stop_day"), FieldType::Integer, 0},
             {QStringLiteral("tw_stop_time"), FieldType::Date, 0}},
            {index("oncalltable_index", "tw_group")}};
}

// `tw_id` is numbered by the database, while `tw_index` carries the slot number, 1 to 100 in the
// default rows. Unlike a message proper, the text of a preset is limited to 255 characters.
TableDef presets()
{
    return {QStringLiteral("tw_presets"),
            {{QStringLiteral("tw_id"), FieldType::AutoLong, 0},
             {QStringLiteral("tw_index"), FieldType::Long, 0},
             {QStringLiteral("tw_description"), FieldType::Text, 100},
             {QStringLiteral("tw_recipient"), FieldType::Text, 40},
             {QStringLiteral("tw_message"), FieldType::Text, 255}},
            {index("tw_presets_id_index", "tw_id")}};
}

}  // namespace

// The order of this list is the order of creation, so a new table changes it for each caller that
// walks the list.
const std::vector<TableDef>& globalTables()
{
    static const std::vector<TableDef> tables{messages(), recipients(), carriers(),    settings(),
                                              counters(), groups(),     onCallTable(), presets()};
    return tables;
}

// Without `tw_counters`, which is why userDefaultRows leaves the counter row out.
const std::vector<TableDef>& userTables()
{
    static const std::vector<TableDef> tables{settings(), presets()};
    return tables;
}

}  // namespace schema
