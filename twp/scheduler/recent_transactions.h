#pragma once
// The (transaction number, recipient) pairs the scheduler released in the last few heartbeats, so
// that a recipient reached twice by one send (directly and through a group, or through two groups)
// gets the message once. It lives in memory only: empty at start, nothing of it stored.
//
// An entry is added with age 0; every heartbeat ages all entries by one and drops those older than
// 3, so a pair is remembered for the rest of the heartbeat it was added in and through the
// scheduler runs of the next three.
#include <QHash>
#include <QString>
#include <cstdint>
#include <deque>

namespace scheduler {

class RecentTransactions {
public:
    static constexpr int kMaxAge = 3;

    // True when the pair is known (users compare exactly, case included). Otherwise records it
    // with age 0 and answers false: the caller releases its row on false and deletes it on true.
    bool find_trans(std::int32_t transaction, const QString& user);
    // One heartbeat older: every age + 1, then the entries older than kMaxAge leave.
    void inc_trans_life();

    int size() const { return int(m_entries.size()); }
    bool contains(std::int32_t transaction, const QString& user) const;

    // A scheduler pass records pairs while its database transaction is open; when the transaction
    // is rolled back the pairs it recorded must go too, or its retry would delete rows as
    // duplicates of releases that never happened.
    using Mark = std::size_t;
    Mark mark() const { return m_entries.size(); }
    void rollback_to(Mark mark);

    void clear();

private:
    struct Entry {
        std::int32_t transaction;
        QString user;
        int age;
    };
    using Key = std::pair<std::int32_t, QString>;
    std::deque<Entry> m_entries;  // in the order added
    QHash<Key, int> m_index;  // pair -> 1, for the lookups of a large send
};

}  // namespace scheduler
