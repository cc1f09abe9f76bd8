/*
 * Reads, adds, changes and deletes a group's row in tw_recipients, together with the rows in other
 * tables that go with it. Texts are checked by the group rules before a transaction opens, while
 * conditions that depend on stored rows are tested inside it. All writes pass through
 * in_transaction, which supplies the rollback and the error trap. In add and remove the outcome
 * leaves the work through a captured flag and becomes a Notice only after the commit.
 */
#include "twp/groups/group_store.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"

namespace groups {

const Notice kGroupHasPending{QStringLiteral("A group can not be deleted if there are tw_messages pending for it"),
                              QStringLiteral("Unable to Delete")};

// `work` may run more than once, so it should assign to captured variables rather than add to
// them. A plain return from it does not undo anything: what it has written so far is committed.
// Only an exception rolls back.
void in_transaction(platform::db::Database& db, const QString& procedure, const std::function<void()>& work)
{
    platform::trapped(procedure, [&] {
        // begin stands outside the try because a failed begin leaves nothing to roll back; its
        // error goes straight to the trap.
        db.begin();
        try {
            work();
            db.commit();
        } catch (...) {
            // The transaction may already be over when the error arrives, so rollback is called
            // only while one is open.
            if (db.inTransaction())
                db.rollback();
            // Thrown on after the rollback so that the trap sees the error; swallowing it here
            // would make a failed write look stored.
            throw;
        }
    });
}

bool GroupStore::directory_empty()
{
    return platform::trapped(QStringLiteral("Procedure: add_group load"), [&] {
        return m_db.scalar(QStringLiteral("select count(*) from tw_recipients")).toLongLong() == 0;
    });
}

std::optional<GroupFields> GroupStore::load(const QString& short_name)
{
    return platform::trapped(QStringLiteral("Procedure: edit_group load"), [&]() -> std::optional<GroupFields> {
        const platform::db::Recordset rs = m_db.query(
            QStringLiteral("select tw_name, tw_full_name, tw_extra1, tw_extra2, tw_on_call from tw_recipients "
                           "where (tw_name = ? and tw_group = true)"),
            {short_name});
        // The query asks for tw_group = true, so the name of an ordinary recipient ends here as
        // well.
        if (rs.eof())
            return std::nullopt;
        GroupFields f;
        f.short_name = rs.text(QStringLiteral("tw_name"));
        f.description = rs.text(QStringLiteral("tw_full_name"));
        f.extra1 = rs.text(QStringLiteral("tw_extra1"));
        f.extra2 = rs.text(QStringLiteral("tw_extra2"));
        f.on_call = rs.flag(QStringLiteral("tw_on_call"));
        return f;
    });
}

Notice GroupStore::add(GroupFields& f)
{
    if (const std::optional<Notice> refusal = check_new_group(f))
        return *refusal;
    // The cut must come before the name is looked up: a 45-character name is stored as its first
    // 40 characters, so those 40 must be free.
    f.short_name = f.short_name.left(kShortNameWidth);
    f.description = f.description.left(kDescriptionWidth);
    // The trimmed and cut comments go into locals, so f keeps them as they were typed.
    const QString extra1 = f.extra1.trimmed().left(kCommentWidth);
    const QString extra2 = f.extra2.trimmed().left(kCommentWidth);
    bool taken = false;
    in_transaction(m_db, QStringLiteral("Procedure: add_group command1"), [&] {
        // Only whether a row came back matters. The assignment gives a fresh answer on each run of
        // the work.
        taken = m_db.scalar(QStringLiteral("select tw_name from tw_recipients where (tw_name = ?)"), {f.short_name})
                    .isValid();
        if (taken)
            return;
        // The five parameters fill tw_name, tw_full_name, tw_on_call, tw_extra1 and tw_extra2, in
        // that order; the first value, true, marks the row as a group.
        m_db.execute(
            QStringLiteral("insert into tw_recipients (tw_group, tw_name, tw_full_name, tw_id, tw_carrier, "
                           "tw_alpha, tw_maxchars, tw_on_call, tw_ad_hoc, tw_drop_control, tw_SendSubject, "
                           "tw_remove_from, tw_extra1, tw_extra2, tw_priority) "
                           "values (true, ?, ?, '', '', false, 1024, ?, false, false, false, false, ?, ?, 100)"),
            {f.short_name, f.description, f.on_call, extra1, extra2});
    });
    return taken ? kNameInUse : kGroupAdded;
}

std::optional<Notice> GroupStore::edit(const QString& short_name, GroupFields& f, bool was_on_call)
{
    // Overwrites whatever name the boxes held, so an edit cannot rename a group.
    f.short_name = short_name;
    if (const std::optional<Notice> refusal = check_edited_group(f))
        return refusal;
    const QString description = f.description.left(kDescriptionWidth);
    const QString extra1 = f.extra1.trimmed().left(kCommentWidth);
    const QString extra2 = f.extra2.trimmed().left(kCommentWidth);
    in_transaction(m_db, QStringLiteral("Procedure: edit_group command1"), [&] {
        const platform::db::Recordset rs = m_db.query(
            QStringLiteral("select tw_name from tw_recipients where (tw_name = ? and tw_group = true)"), {short_name});
        if (rs.eof())
            return;
        const QString stored = rs.text(QStringLiteral("tw_name"));
        // The on-call rows go only on the change from set to cleared. was_on_call is the caller's
        // word for the earlier state; it is not read from the row here.
        if (was_on_call && !f.on_call)
            m_db.execute(QStringLiteral("delete from tw_oncalltable where (tw_group = ?)"), {stored});
        m_db.execute(QStringLiteral("update tw_recipients set tw_full_name = ?, tw_on_call = ?, tw_extra1 = ?, "
                                    "tw_extra2 = ? where (tw_name = ? and tw_group = true)"),
                     {description, f.on_call, extra1, extra2, stored});
    });
    return std::nullopt;
}

std::optional<Notice> GroupStore::remove(const QString& short_name)
{
    bool pending = false;
    in_transaction(m_db, QStringLiteral("Procedure: list_groups btnedit"), [&] {
        // One unsent message is enough to refuse; then neither delete runs and the transaction
        // commits without a change.
        pending = m_db.scalar(QStringLiteral("select tw_recipient from tw_messages "
                                             "where (tw_recipient = ? and tw_sent = false)"),
                              {short_name})
                      .isValid();
        if (pending)
            return;
        m_db.execute(QStringLiteral("delete from tw_recipients where (tw_name = ?)"), {short_name});
        m_db.execute(QStringLiteral("delete from tw_groups where (tw_group = ?)"), {short_name});
    });
    if (pending)
        return kGroupHasPending;
    return std::nullopt;
}

}  // namespace groups
