#pragma once
// A certificate authority of the test's own, made with the openssl program in a folder: server
// certificates it signs for given names, and the file a client trusts it by (SSL_CERT_FILE).
#include <QString>

namespace twtest {

class TestAuthority {
public:
    // Makes the authority in folder; ok() tells whether it worked.
    explicit TestAuthority(const QString& folder);
    bool ok() const { return m_ok; }
    QString problem() const { return m_problem; }
    // The authority's certificate (PEM).
    QString certificateFile() const { return m_folder + QStringLiteral("/ca.pem"); }

    struct Leaf {
        QString certificate;  // PEM file
        QString key;  // PEM file
    };
    // A server certificate for the subjectAltName text ("DNS:mx.test,IP:127.0.0.1"), signed by
    // this authority; the files are named after label.
    Leaf issue(const QString& label, const QString& altNames);

private:
    bool openssl(const QStringList& args);

    QString m_folder;
    bool m_ok = false;
    QString m_problem;
};

}  // namespace twtest
