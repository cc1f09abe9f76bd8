#pragma once
// What the program told a screen reader: the objects of the notification role that showed (a
// reader speaks each when it shows; the bridge announces it at the widget's show), their texts in
// order. Listens from construction to destruction.
#include <QObject>
#include <QStringList>

namespace twtest {

class ReaderTellings : public QObject {
public:
    ReaderTellings();
    ~ReaderTellings() override;

    const QStringList& told() const { return m_told; }
    // How many of them start with `start`.
    int count(const QString& start) const;
    void clear() { m_told.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList m_told;
};

}  // namespace twtest
