#pragma once
// The WCTP sender ("wct"): every packet of every due message of the carrier is posted as a WCTP
// submit document over HTTP or HTTPS, one request per packet, and the gateway's reply judged. A
// message is delivered when every packet was accepted; a run that delivers nothing counts as a
// failed run of the carrier.
#include "twpdial/engine/sender.h"

#include <QByteArray>
#include <QString>

namespace twpdial {

// What carries one request: posts the body and returns the reply's body, empty when the request
// failed, timed out (30 s) or gave no response; *noNetwork tells a failure of this machine's
// network (no route, no interface) from any other. *problem, when not empty, is the line that
// says why there is no reply to judge: an HTTP status outside 2xx (whatever its body holds), no
// reply in time, a reply that is no HTTP or was cut short. It fails the attempt.
class WctpPoster {
public:
    virtual ~WctpPoster() = default;
    virtual QString post(const QString& url, const QByteArray& body, bool* noNetwork, QString* problem) = 0;
};

// Over the engine's TCP control (http_post.h), on the engine's thread; the waits go through the
// engine's waits. Certificates are checked against the system's authorities and those named by
// SSL_CERT_FILE and SSL_CERT_DIR.
class HttpWctpPoster : public WctpPoster {
public:
    explicit HttpWctpPoster(ConnectionFactory& connections) : m_connections(connections) {}
    QString post(const QString& url, const QByteArray& body, bool* noNetwork, QString* problem) override;

private:
    ConnectionFactory& m_connections;
};

class WctpSender : public Sender {
public:
    // poster: none for HTTP through Qt.
    explicit WctpSender(WctpPoster* poster = nullptr) : m_poster(poster) {}
    // An originator value (user name, sender address, security code, miscellaneous information)
    // a document cannot carry.
    QString carrierProblem(const CarrierRow& carrier, const PassContext& pass) const override;
    void run(const CarrierRow& carrier, PassContext& pass) override;

private:
    WctpPoster* m_poster;
};

}  // namespace twpdial
