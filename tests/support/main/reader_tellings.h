#pragma once
// What the program told a screen reader, as the accessibility bridge receives it: the objects of
// the notification role that showed (a reader speaks each when it shows), their texts in order.
// Listens from construction to destruction; accessibility is on meanwhile.
#include <QStringList>

namespace twtest {

class ReaderTellings {
public:
    ReaderTellings();
    ~ReaderTellings();
    ReaderTellings(const ReaderTellings&) = delete;
    ReaderTellings& operator=(const ReaderTellings&) = delete;

    const QStringList& told() const;
    // How many of them start with `start`.
    int count(const QString& start) const;
    void clear();
};

}  // namespace twtest
