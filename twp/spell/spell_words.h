#pragma once
// Which parts of a message the spell check looks at. A word is a run of letters (with their
// combining marks); an apostrophe or a hyphen between two letters joins them into one word
// ("don't", "well-known"), anywhere else it is punctuation. Left alone, as a word processor leaves
// them by default: words holding a digit ("2nd", "B2B"), words written in capitals only ("ASAP",
// "NT"), and anything inside an internet or file address ("bob@example.com", "http://host/x",
// "www.example.com", "C:\temp\notes").
#include <QList>
#include <QString>

namespace spell {

struct WordSpan {
    qsizetype start = 0;  // index into the text, in UTF-16 code units
    qsizetype length = 0;
    bool operator==(const WordSpan&) const = default;
};

// The words of the text to check, in order of their position.
QList<WordSpan> checkable_words(const QString& text);

// Whether the character ends a line (line feed, carriage return, line or paragraph separator).
bool is_line_break(QChar c);

}  // namespace spell
