#pragma once
// The spell check of the message text, without any window: a Hunspell dictionary, and one run of
// the check over a text that the spelling dialog drives word by word.
//
// Hunspell works on bytes in the dictionary's own encoding (the SET line of its .aff file), so
// every word goes through that encoding on the way in and every suggestion on the way out. A word
// that the encoding cannot hold is not in the dictionary.
#include "twp/spell/spell_words.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace spell {

class SpellChecker {
public:
    // The dictionary used when none is named: the .aff/.dic pair of this path.
    static QString defaultDictionary();  // "/usr/share/hunspell/en_US"

    // Loads <dictionary>.aff and <dictionary>.dic. Missing or unreadable files, or an encoding
    // this system cannot convert, leave the checker unavailable.
    explicit SpellChecker(const QString& dictionary = defaultDictionary());
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    bool available() const;
    QString encoding() const;  // as the dictionary names it ("UTF-8", "ISO8859-1"...)

    // Whether the dictionary (or a word added this session) knows the word.
    bool isCorrect(QStringView word) const;
    // Replacements, best first; none for a word too long to be worth the search.
    QStringList suggestions(QStringView word) const;

    // Adds the word for the rest of the program's run: this checker and every one made later
    // accept it.
    void addToSession(const QString& word);
    static QStringList sessionWords();
    static void clearSession();  // tests

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One pass of the check over a text: the current misspelling, the answers to it, and the text as
// corrected so far. Words are taken in order; a changed word is not checked again.
class SpellCheckRun {
public:
    SpellCheckRun(SpellChecker& checker, const QString& text);

    bool atEnd() const { return m_atEnd; }
    // The current misspelling (meaningless at the end).
    QString word() const { return m_text.mid(m_word.start, m_word.length); }
    WordSpan wordSpan() const { return m_word; }
    // The line that holds the current word, and where the word starts in it.
    QString line() const;
    qsizetype wordStartInLine() const;
    QStringList suggestions() const;

    void ignoreOnce();
    // Passes over this word and every later one spelt exactly alike.
    void ignoreAll();
    // Puts `replacement` in place of the word; an empty one deletes the word and a blank beside it.
    void change(const QString& replacement);
    // The same, and every later word spelt exactly alike is changed without asking.
    void changeAll(const QString& replacement);
    // Adds the word to the session's dictionary (every later occurrence passes).
    void addToDictionary();

    const QString& text() const { return m_text; }
    bool changed() const { return m_changed; }

private:
    void advance(qsizetype from);
    qsizetype replaceCurrent(const QString& replacement);  // the index after the replacement

    SpellChecker& m_checker;
    QString m_text;
    WordSpan m_word;
    bool m_atEnd = false;
    bool m_changed = false;
    QSet<QString> m_ignored;
    QHash<QString, QString> m_changeAll;
    mutable QString m_suggestionsFor;
    mutable QStringList m_suggestions;
};

}  // namespace spell
