#pragma once
// Identifiers (pager IDs, addresses, numbers dialled, log-on names and passwords) as they go to a
// peer. Every protocol the engine speaks carries them as printable ASCII: a character beyond it
// would go out as "?" or as a byte of the code page the peer reads as something else, and a
// control character would end the command or field early. Such an identifier never reaches the
// wire: its message fails with the reason given here, which names the identifier and the
// character. Message texts are not identifiers: they keep the mapping their protocol gives them.
#include <QByteArray>
#include <QString>

namespace twpdial {

// An identifier's bytes on the wire, or why it cannot go there as it stands.
class WireId {
public:
    // `what` names the identifier ("pager ID", "address", "number"), `carrier` what would carry
    // it ("an SNPP command", "a TAP block"). The reason names the identifier and its first
    // character the protocol cannot carry, by its code point too, as the log may not show it:
    // The address "jörg@example.com" holds "ö" (U+00F6), which a mail command cannot carry
    static WireId encode(const QString& what, const QString& text, const QString& carrier);
    // The same for a secret (a password or log-on name), which never reaches the log: the reason
    // names only what it is.
    static WireId encodeSecret(const QString& what, const QString& text, const QString& carrier);

    bool ok() const { return m_problem.isEmpty(); }
    // Its ASCII bytes; empty unless ok().
    const QByteArray& bytes() const { return m_bytes; }
    const QString& problem() const { return m_problem; }

private:
    QByteArray m_bytes;
    QString m_problem;
};

// The reason an identifier cannot go to a peer for a character the peer's own rule refuses (a
// letter in a phone number, where printable ASCII alone is not enough), in the words of
// WireId::encode: what it is, its value, the character and its code point.
QString refused_identifier(const QString& what, const QString& text, char32_t character, const QString& carrier);

}  // namespace twpdial
