/*
 * Holds each pair in both a deque, whose order serves expiry and rollback, and a hash for quick
 * lookup, so every change must update the two together.
 */
#include "twp/scheduler/recent_transactions.h"

#include <algorithm>

namespace scheduler {

bool RecentTransactions::find_trans(std::int32_t transaction, const QString& user)
{
    Key key{transaction, user};
    if (m_index.contains(key))
        return true;
    m_index.insert(key, 1);
    m_entries.push_back({transaction, user, 0});
    return false;
}

bool RecentTransactions::contains(std::int32_t transaction, const QString& user) const
{
    return m_index.contains(Key{transaction, user});
}

void RecentTransactions::inc_trans_life()
{
    for (Entry& e : m_entries)
        ++e.age;
    // Entries are added in order and all age together, so the old ones lie at the front.
    while (!m_entries.empty() && m_entries.front().age > kMaxAge) {
        // The key is read from the front entry, so this must precede the pop.
        m_index.remove(Key{m_entries.front().transaction, m_entries.front().user});
        m_entries.pop_front();
    }
}

// A mark is a count: mark 5 with 8 entries drops the newest three. Ageing in between would shift
// that count.
void RecentTransactions::rollback_to(Mark mark)
{
    while (m_entries.size() > mark) {
        m_index.remove(Key{m_entries.back().transaction, m_entries.back().user});
        m_entries.pop_back();
    }
}

void RecentTransactions::clear()
{
    m_entries.clear();
    m_index.clear();
}

}  // namespace scheduler
