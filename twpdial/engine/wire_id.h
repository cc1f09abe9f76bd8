#pragma once
// Identifiers (pager IDs, addresses, numbers dialled, log-on names and passwords) as they go to a
// peer. Most protocols the engine speaks carry them as printable ASCII: a character beyond it
// would go out as "?" or as a byte of the code page the peer reads as something else, and a
// control character would end the command or field early. An XML document carries any character
// as UTF-8, but not a control character: it would be dropped, or read as a blank. Such an
// identifier never reaches the wire: its message fails with the reason given here, which names
// the identifier and the character. Message texts are not identifiers: they keep the mapping their
// protocol gives them.
//
// Every refusal of an identifier is worded here, so that each names it the same way: what it is,
// its value, the character and its code point. A refusal is read in the log, so a character the
// log does not write as itself (anything but blank to "~", and the bar) stands in the value as
// its code point ("<U+0001>", "<U+0416>") and is named by its code point alone: one form for every
// such character, never a blank, a "?" or a code of the log's code page.
#include <QByteArray>
#include <QString>

namespace twpdial {

// What a field can carry besides printable ASCII, and what it may not hold all the same.
struct WireRule {
    // Characters beyond ASCII go as UTF-8 (an XML document); control characters, lone surrogates
    // and U+FFFE and U+FFFF still cannot.
    bool unicode = false;
    // Printable characters the field may not hold either: " " where a blank ends the field, "<"
    // and ">" around a mail address.
    QString refused;
    // An empty value is refused too.
    bool required = false;
};

// An identifier's bytes on the wire, or why it cannot go there as it stands.
class WireId {
public:
    // `what` names the identifier ("pager ID", "address", "number"), `carrier` what would carry
    // it ("an SNPP command", "a TAP block"). The reason names the identifier and its first
    // character the protocol cannot carry, by its code point too, as the log may not show it:
    // The address "j<U+00F6>rg@example.com" holds the character U+00F6, which a mail command cannot carry
    // The pager ID "5552<U+0001>05" holds the control character U+0001, which an SNPP command cannot carry
    // The pager ID "555 1234" holds " " (U+0020), which an SNPP command cannot carry
    // Printable ASCII only, an empty value allowed.
    static WireId encode(const QString& what, const QString& text, const QString& carrier);
    // The same under the field's own rule; its bytes are UTF-8 when the rule allows beyond ASCII.
    static WireId encode(const QString& what, const QString& text, const QString& carrier, const WireRule& rule);
    // The same for a secret (a password, a security code), which never reaches the log: the reason
    // names only what it is and what kind of character it holds.
    static WireId encodeSecret(const QString& what, const QString& text, const QString& carrier);
    static WireId encodeSecret(const QString& what, const QString& text, const QString& carrier, const WireRule& rule);

    bool ok() const { return m_problem.isEmpty(); }
    // Its bytes; empty unless ok().
    const QByteArray& bytes() const { return m_bytes; }
    const QString& problem() const { return m_problem; }

private:
    QByteArray m_bytes;
    QString m_problem;
};

// A secret where the engine writes down what went to a peer (a trace of the bytes, a document).
inline const QString kHiddenSecret = QStringLiteral("****");

// The reason an identifier cannot go to a peer for a character the peer's own rule refuses (a
// letter in a phone number, where printable ASCII alone is not enough), in the words of
// WireId::encode: what it is, its value, the character and its code point.
QString refused_identifier(const QString& what, const QString& text, char32_t character, const QString& carrier);

// The value as a refusal shows it: each character the log does not write as itself written as its
// code point ("<U+0009>", "<U+00A0>").
QString shown_identifier(const QString& text);

}  // namespace twpdial
