#pragma once
// A table of the global database's layout, by its name as the layout spells it.
#include "twp/schema/global_layout.h"

#include <gtest/gtest.h>

namespace schematest {

inline const platform::db::TableDef& global_table(const QString& name)
{
    for (const platform::db::TableDef& t : schema::globalTables())
        if (t.name == name)
            return t;
    ADD_FAILURE() << "no table " << name.toStdString() << " in the global layout";
    static const platform::db::TableDef none;
    return none;
}

}  // namespace schematest
