/*
 * Turns a stored order name into sort keys, and a header click into the next name to store. Both
 * lookups walk the same per-window table, which holds ascending keys only; names are built from
 * its words and compared whole, never taken apart. The table is built anew on each call, so no
 * state is kept between calls.
 */
#include "twp/views/sort_orders.h"

namespace views {

using core::SortKey;
using core::SortKeys;
using core::SortKind;

namespace {

struct ColumnOrders {
    const char* word;
    // The shown column that is clicked and marked; for dates it differs from the hidden column the
    // keys sort by.
    int header_column;
    // Keys of the ascending order; a descending order runs every key the other way.
    SortKeys keys;
};

std::vector<ColumnOrders> column_orders(ViewKind kind)
{
    const auto text = [](int c) { return SortKey{c, Qt::AscendingOrder, SortKind::Text}; };
    const auto date = [](int c) { return SortKey{c, Qt::AscendingOrder, SortKind::Date}; };
    switch (kind) {
    case ViewKind::History:
        // The chosen column leads and the other five break ties, dates first, so equal statuses
        // follow their requested time.
        return {
            {"Requested",
             kHistRequested,
             {date(kHistRequestedFloat), date(kHistSentFloat), text(kHistTo), text(kHistStatus), text(kHistFrom),
              text(kHistMessage)}},
            {"Sent",
             kHistSent,
             {date(kHistSentFloat), date(kHistRequestedFloat), text(kHistTo), text(kHistStatus), text(kHistFrom),
              text(kHistMessage)}},
            {"Status",
             kHistStatus,
             {text(kHistStatus), date(kHistRequestedFloat), date(kHistSentFloat), text(kHistTo), text(kHistFrom),
              text(kHistMessage)}},
            {"To",
             kHistTo,
             {text(kHistTo), date(kHistRequestedFloat), date(kHistSentFloat), text(kHistStatus), text(kHistFrom),
              text(kHistMessage)}},
            {"From",
             kHistFrom,
             {text(kHistFrom), date(kHistRequestedFloat), date(kHistSentFloat), text(kHistStatus), text(kHistTo),
              text(kHistMessage)}},
            {"Message",
             kHistMessage,
             {text(kHistMessage), date(kHistRequestedFloat), date(kHistSentFloat), text(kHistTo), text(kHistStatus),
              text(kHistFrom)}},
        };
    case ViewKind::Sent:
    case ViewKind::Bad:
        // Named after the window, not the heading: the Bad window's date orders are "Sent" ones.
        return {{"Sent", kQueueDate, {date(kQueueFloat)}},
                {"To", kQueueTo, {text(kQueueTo)}},
                {"Message", kQueueMessage, {text(kQueueMessage)}}};
    // Same columns as above but another date word, so "SortBySentAscending" finds nothing here.
    case ViewKind::Pending:
    case ViewKind::Scheduled:
        return {{"Requested", kQueueDate, {date(kQueueFloat)}},
                {"To", kQueueTo, {text(kQueueTo)}},
                {"Message", kQueueMessage, {text(kQueueMessage)}}};
    }
    // Reached only by a value outside the enumerators; with no orders, both lookups come back
    // empty.
    return {};
}

QString order_name(const char* word, Qt::SortOrder order)
{
    return QStringLiteral("SortBy") + QLatin1String(word)
        + (order == Qt::AscendingOrder ? QStringLiteral("Ascending") : QStringLiteral("Descending"));
}

}  // namespace

std::optional<NamedOrder> find_sort_order(ViewKind kind, const QString& name)
{
    for (const ColumnOrders& c : column_orders(kind)) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            if (order_name(c.word, order) != name)  // exact, letter case included
                continue;
            NamedOrder o{name, c.keys, c.header_column, order};
            // Tie-breaks turn round as well, not just the leading key.
            if (order == Qt::DescendingOrder)
                o.keys = core::reversed(c.keys);
            return o;
        }
    }
    return std::nullopt;
}

QString click_order(ViewKind kind, int column, const QString& stored)
{
    for (const ColumnOrders& c : column_orders(kind)) {
        if (c.header_column != column)
            continue;
        // With "SortByToAscending" stored, a click on To gives "SortByToDescending"; a second
        // click, or any other stored text, gives "SortByToAscending".
        const QString ascending = order_name(c.word, Qt::AscendingOrder);
        return stored == ascending ? order_name(c.word, Qt::DescendingOrder) : ascending;
    }
    return {};
}

SortKeys default_keys(ViewKind kind)
{
    // Dereferenced unchecked: the history table must keep its "Requested" word, or the optional is
    // empty here.
    if (kind == ViewKind::History)
        return find_sort_order(kind, QStringLiteral("SortByRequestedAscending"))->keys;
    // Built directly, since the date order's name varies among the queue views while its key does
    // not.
    return {SortKey{kQueueFloat, Qt::AscendingOrder, SortKind::Date}};
}

}  // namespace views
