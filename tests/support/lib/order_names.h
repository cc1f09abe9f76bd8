#pragma once
// A message window's sort order names as its header clicks give them: each sortable column's
// Ascending order, then its Descending one. The tests walk every order a user can choose.
#include "twp/views/sort_orders.h"

#include <QStringList>

namespace twtest {

inline QStringList order_names_by_clicks(views::ViewKind kind)
{
    QStringList names;
    for (int column = 0; column <= views::kHistSentFloat; ++column) {
        const QString ascending = views::click_order(kind, column, QString());
        if (!ascending.isEmpty())
            names << ascending << views::click_order(kind, column, ascending);
    }
    return names;
}

}  // namespace twtest
