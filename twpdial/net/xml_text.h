#pragma once
// The few XML procedures WCTP needs, without a general parser: an element record, a writer that
// builds elements from the inside out, the escaping of texts and attribute values, the submit
// time stamp, and a finder that reads one element (name, attributes, raw content) out of a reply
// so the caller can descend level by level.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace twpdial {

struct xml_node {
    QString name;
    QStringList attr_names;  // in order; at most kMaxAttributes
    QStringList attr_values;  // raw, without quotes
    QString content;  // writer: between the tags; reader: the raw text found there
};

inline constexpr int kMaxXmlAttributes = 100;

}  // namespace twpdial

namespace twpdial::frmRHSched {

// The text made safe for element text and attribute values: "&", "<", ">", double quote and
// apostrophe as entities, and characters XML does not allow at all (control characters but
// TAB, LF and CR, U+FFFE, U+FFFF, lone surrogates) dropped, so every document is well-formed.
QString XMLText(const QString& DataIn);

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

// "<name attr="value" ...": with blank content and attributes an empty-element tag (" />"), else
// ">" then, when newLine, a line feed, then the content and the end tag with a line feed. Blank
// content without attributes gives a bare start tag (the declaration lines of a document).
// Values are written as given (escape them first).
QString xml_element(const twpdial::xml_node& node, bool newLine);

// The UTC time as "yyyy-MM-ddTHH:mm:ss" (no zone designator, no fraction).
QString wctp_timestamp(const QDateTime& utc);

// Line breaks and tabs made blanks, then each pair of blanks made one in a single pass.
QString collapse_whitespace(const QString& text);
// Every piece from "<!" to its first ">" replaced by one blank (comments, DOCTYPE).
QString strip_xml_comments(const QString& text);

// Wildcard search: "*" one or more characters, "?" exactly one. 1-based position of the first
// match (0 for none); matched receives the matched text.
int wildcard_find(const QString& pattern, const QString& text, QString& matched);
int wildcard_match_here(const QString& pattern, const QString& text, QString& matched);
QString wildcard_trim_stars(const QString& pattern);

// The first element of text whose name begins with name (letter case ignored; an empty name:
// the first element or declaration), after whitespace is collapsed and "<!...>" pieces removed.
// Its name as written, its attributes in order (double-quoted values only; others read empty)
// and the raw text after its start tag up to its end tag (or to the end of the text). An empty
// node when there is none.
twpdial::xml_node xml_find_element(const QString& text, const QString& name);

}  // namespace twpdial::mdlRHSched
