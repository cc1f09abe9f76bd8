#pragma once
// Fake time for every modem test (a 60-second wait takes milliseconds), and a clean serial-port
// module afterwards: every port closed, the default port paths back.
#include "common/modcomm.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }

class ModemTest : public ::testing::Test {
protected:
    explicit ModemTest(qint64 stepMs = 100) : waiter(clock, stepMs)
    {
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
    }
    ~ModemTest() override
    {
        for (int port = 1; port <= common::modCOMM::PortCount; ++port)
            common::modCOMM::CommClose(port);
        common::modCOMM::setPortPathResolver({});
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
    }
    qint64 fakeMs() const { return clock.monotonicMs(); }

    platform::FakeClock clock;
    platform::FastWaiter waiter;
};
