#pragma once
// How the mail sender prepares a message: the mode from the carrier's port text, the subject cut
// from the message, the recipient's address and the packets (the subject counts towards the
// first; packets carry no number in their text, the subject does).
#include <QString>
#include <QStringList>
#include <optional>

namespace twpdial {

enum class SmtpMode { Plain, Tls, StartTls };

struct SmtpPort {
    SmtpMode mode = SmtpMode::Plain;
    int port = 25;
    QString line;  // the progress line that names the mode
    QString problem;  // not empty: the text names no usable port
};

// "25", "" -> plain on 25; 465 -> TLS; 587 -> STARTTLS; "<port> STARTTLS" and "<port> SSL/TLS"
// choose the mode on any port, so credentials never go in the clear on a port the table does
// not know. A port outside 1..65535 is a problem.
SmtpPort smtp_port(const QString& portText);

// The first line of the message when the delimiter stands at position 2 up to the search length
// (bounded by the text's length and both maximums); else the empty text. An empty delimiter is a
// carriage return; one of more than one character never cuts.
QString cut_subject(const QString& text, QString delimiter, qint64 searchLength, qint64 carrierMax,
                    qint64 recipientMax);

// The address the mail goes to.
QString mail_recipient_address(bool adHoc, const QString& pin, const QString& recipientId, const QString& domain);

// The packets of the formatted text for a carrier maximum, none (with *problem) when the maximum
// leaves no room to cut.
std::optional<QStringList> mail_packets(QString text, const QString& subjectText, qint64 carrierMax, QString* problem);

}  // namespace twpdial
