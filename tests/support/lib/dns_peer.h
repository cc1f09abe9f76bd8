#pragma once
// A DNS server on 127.0.0.1 for mail exchanger look-ups: Debian's dnsmasq on a free port, answering
// only from the records the test gives (exchangers with their preference, host addresses) and
// for the domains it names (everything else there is unknown; names outside them are refused).
// The machine's own resolver is never asked.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace twtest {

class DnsPeer {
public:
    DnsPeer() = default;
    ~DnsPeer();
    DnsPeer(const DnsPeer&) = delete;
    DnsPeer& operator=(const DnsPeer&) = delete;

    // Records before start().
    void exchanger(const QString& domain, const QString& host, int preference);
    void address(const QString& host, const QString& ipv4);
    // A domain answered here (names under it without records are unknown).
    void domain(const QString& name);

    // Starts the server; false when it would not.
    bool start();
    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>", as the DNS server settings take it.
    QString server() const;
    QString problem() const { return m_problem; }

private:
    QStringList m_args;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_problem;
};

}  // namespace twtest
