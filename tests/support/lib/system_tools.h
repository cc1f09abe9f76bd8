#pragma once
// The system's tools that tests run (dnsmasq, Xvfb, sqlite3, openssl, useradd...), found where
// Debian puts them: the folders of PATH, then /usr/sbin and /sbin, which hold the daemons and the
// administration tools and which a normal user's PATH leaves out. A test that cannot run without a
// tool is skipped and says which one is missing.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace twtest {

// The tool's full path; empty when it is in none of those folders. A path is taken as it is.
QString systemTool(const QString& name);

// Why a test that needs these tools cannot run ("dnsmasq is not installed ..."); empty when every
// one of them is there.
QString missingTools(const QStringList& names);

}  // namespace twtest

// Skips the running test, from its body or its SetUp, when one of the tools named is missing.
#define TWTEST_NEED_TOOLS(...)                                                                                         \
    do {                                                                                                               \
        const QString twtestMissing = ::twtest::missingTools(QStringList{__VA_ARGS__});                                \
        if (!twtestMissing.isEmpty())                                                                                  \
            GTEST_SKIP() << twtestMissing.toStdString();                                                               \
    } while (false)
