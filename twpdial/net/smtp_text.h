#pragma once
// The texts of a mail as the SMTP dialogue puts them on the wire: the checks on addresses, header
// values made safe, the body in quoted-printable, and the whole header-and-body block of one
// packet up to its terminating "." line.
#include <QDateTime>
#include <QString>

namespace twpdial {

// Why an address cannot go into a mail command or header as it stands (an empty text when it
// can): it is empty, or holds a control character, a blank, "<" or ">", any of which would let it
// end the command early or add one, or a character beyond ASCII, which the dialogue cannot carry
// (it never asks the server for internationalized mail) and which would otherwise go out altered.
// The text names the address as `what` ("address", "user name") and the character,
// by its code point as well, as the log's code page may not show it.
QString mail_address_problem(const QString& what, const QString& address);

// A header value on one line: CR, LF and every other control character become blanks, so a
// subject or name cannot start a header of its own.
QString header_value(const QString& text);

// A header value as it goes on the wire, which carries ASCII only: header_value of the text when
// that is printable ASCII, folded before blanks so that its lines keep to 78 characters where the
// words allow; otherwise (other characters, a word too long for a line of 998 characters) RFC 2047
// encoded-words ("=?UTF-8?B?...?=") of its UTF-8, each holding whole characters, folded so that no
// line passes 76 characters. `taken` is what the field's name takes of the first line ("Subject: "
// is 9). A text that would read as an encoded-word is encoded as well, so the reader shows it as
// it was.
QString encoded_header_value(const QString& text, qsizetype taken);

// RFC 2045 quoted-printable of the UTF-8 bytes of a text whose line ends are CR LF (lone CR and
// LF are made CR LF first): "=", bytes outside 33..126 and blanks before a line end are encoded,
// lines are at most 76 characters with soft breaks. The result has CR LF line ends.
QString quoted_printable(const QString& text);

// The mail id of a header: the local time as "ddMMyyhhmmss" followed by "0".
QString mail_id(const QDateTime& localNow);

struct MailHeader {
    QString from_domain;  // the greeting's domain (never empty here)
    QString recipient_address;
    QString sender_address;  // the "From" address
    QString subject;  // the subject as it goes out, packet numbers included
    QString received_id;  // mail id of the Received field
    QString message_id;  // left part of the Message-ID
    QString utc_date;  // "dd mmm yyyy hh:mm:ss +0000"
    QString local_date;  // the Date field's value
    bool folded_received = true;  // the Received field on three lines (else on one)
};

// The header block, the empty line, the quoted-printable, dot-stuffed body and the "." line,
// with CR LF after every line.
QString mail_text(const MailHeader& h, const QString& body);

}  // namespace twpdial
