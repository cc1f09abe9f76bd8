/*
 * Checks words against a Hunspell dictionary and walks a text from one misspelling to the next. A
 * SpellCheckRun stops at a word, and each answer to it ends in advance, which moves on to the next
 * word the checker refuses or to the end. Added words are kept in one list for the whole process
 * and given to each usable checker as it is constructed. Word positions index the run's own copy
 * of the text, so an edit makes spans found earlier stale.
 */
#include "twp/spell/spell_checker.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <hunspell/hunspell.hxx>

namespace spell {

namespace {

// Suggestions for a longer word take Hunspell a noticeable time and are never useful.
constexpr qsizetype kLongestWordToSuggest = 64;

QStringList& session()
{
    static QStringList words;
    return words;
}

// Hunspell's names for the Windows code pages are not the ones ICU knows.
QByteArray converterName(const std::string& name)
{
    QByteArray n = QByteArray::fromStdString(name).trimmed();
    // For example, "microsoft-cp1251" becomes "windows-1251": the prefix tested is 12 characters
    // long, and the rest is kept. Other names pass through, trimmed.
    if (n.toLower().startsWith("microsoft-cp"))
        n = "windows-" + n.mid(12);
    return n;
}

bool readable(const QString& path)
{
    const QFileInfo fi(path);
    return fi.isFile() && fi.isReadable();
}

}  // namespace

// The hunspell pointer stays null unless both files were readable and the encoding can be
// converted. encode and decode rely on converter being set, so the public methods test available
// first.
struct SpellChecker::Impl {
    std::unique_ptr<Hunspell> hunspell;
    QString encoding;
    QByteArray converter;

    // The word in the dictionary's bytes; false when the encoding cannot hold it.
    bool encode(QStringView word, std::string& out) const
    {
        // A new stateless converter for each word keeps an incomplete surrogate from being carried
        // over into the next one.
        QStringEncoder enc(converter.constData(), QStringConverter::Flag::Stateless);
        const QByteArray bytes = enc.encode(word);
        // Without this test a character foreign to the encoding would reach Hunspell as a
        // substitute, and a different word would be looked up.
        if (enc.hasError())
            return false;
        out = bytes.toStdString();
        return true;
    }
    QString decode(const std::string& bytes) const
    {
        QStringDecoder dec(converter.constData(), QStringConverter::Flag::Stateless);
        return dec.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }
};

QString SpellChecker::defaultDictionary() { return QStringLiteral("/usr/share/hunspell/en_US"); }

SpellChecker::SpellChecker(const QString& dictionary) : d(std::make_unique<Impl>())
{
    const QString aff = dictionary + QStringLiteral(".aff");
    const QString dic = dictionary + QStringLiteral(".dic");
    // Tested beforehand because Hunspell's constructor does not report a missing file to its
    // caller.
    if (!readable(aff) || !readable(dic))
        return;
    auto h = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    const QByteArray name = converterName(h->get_dict_encoding());
    // The dictionary is handed to the Impl only after this test, so a failure here leaves
    // available false.
    if (!QStringEncoder(name.constData()).isValid())
        return;
    d->hunspell = std::move(h);
    d->encoding = QString::fromStdString(d->hunspell->get_dict_encoding());
    d->converter = name;
    // This must follow the setting of converter, which encode uses. Session words that this
    // dictionary's encoding cannot hold are left out.
    for (const QString& w : session()) {
        std::string bytes;
        if (d->encode(w, bytes))
            d->hunspell->add(bytes);
    }
}

// Defined here because unique_ptr needs the complete Impl to delete it.
SpellChecker::~SpellChecker() = default;

bool SpellChecker::available() const { return d->hunspell != nullptr; }

QString SpellChecker::encoding() const { return d->encoding; }

bool SpellChecker::isCorrect(QStringView word) const
{
    std::string bytes;
    if (!available() || !d->encode(word, bytes))
        return false;
    return d->hunspell->spell(bytes);
}

QStringList SpellChecker::suggestions(QStringView word) const
{
    QStringList out;
    std::string bytes;
    if (!available() || word.size() > kLongestWordToSuggest || !d->encode(word, bytes))
        return out;
    for (const std::string& s : d->hunspell->suggest(bytes))
        out << d->decode(s);
    return out;
}

void SpellChecker::addToSession(const QString& word)
{
    if (word.isEmpty())
        return;
    // The word is remembered even if this checker is unavailable or cannot encode it, since a
    // later checker with another dictionary may accept it.
    if (!session().contains(word))
        session().append(word);
    std::string bytes;
    if (available() && d->encode(word, bytes))
        d->hunspell->add(bytes);
}

QStringList SpellChecker::sessionWords() { return session(); }

void SpellChecker::clearSession() { session().clear(); }

// ---------------------------------------------------------------------------------------------

SpellCheckRun::SpellCheckRun(SpellChecker& checker, const QString& text) : m_checker(checker), m_text(text)
{
    advance(0);
}

// Stops at the first word starting at or after `from` that is not ignored, not due for a change
// and not known. `from` must be an index into the text as it stands now.
void SpellCheckRun::advance(qsizetype from)
{
    m_suggestionsFor.clear();
    for (;;) {
        bool rescan = false;
        for (const WordSpan& w : checkable_words(m_text)) {
            if (w.start < from)
                continue;
            const QString word = m_text.mid(w.start, w.length);
            if (m_ignored.contains(word))
                continue;
            if (auto it = m_changeAll.constFind(word); it != m_changeAll.cend()) {
                m_word = w;
                // Going on behind the replacement keeps it from being matched again, which could
                // otherwise loop for ever. With "teh" at 4 changed to "the", `from` becomes 7.
                from = replaceCurrent(*it);
                rescan = true;  // the positions after the change have moved
                break;
            }
            if (m_checker.isCorrect(word))
                continue;
            m_word = w;
            return;
        }
        if (!rescan)
            break;
    }
    m_atEnd = true;
    // An empty span at the end of the text keeps word() and line() within range after the last
    // word.
    m_word = {m_text.size(), 0};
}

qsizetype SpellCheckRun::replaceCurrent(const QString& replacement)
{
    qsizetype start = m_word.start;
    qsizetype length = m_word.length;
    if (replacement.isEmpty()) {
        // Deleting a word takes one blank with it, so no double blank (or leading blank) is left.
        const qsizetype end = start + length;
        const bool blankBefore = start > 0 && m_text.at(start - 1) == u' ';
        const bool blankAfter = end < m_text.size() && m_text.at(end) == u' ';
        // Deleting "bad" from "a bad day" widens the span from 2, 3 to 1, 4 and leaves "a day". In
        // "so bad, yes" the comma lets the blank before go too, which gives "so, yes".
        if (blankBefore && (blankAfter || end == m_text.size() || !m_text.at(end).isLetterOrNumber())) {
            --start;
            ++length;
        } else if (blankAfter && (start == 0 || is_line_break(m_text.at(start - 1)))) {
            // A word at the start of a line takes the blank after it instead: "Teh cat" becomes
            // "cat".
            ++length;
        }
    }
    // Replacing a word with itself does not count as a change, so changed() stays false.
    if (QStringView(m_text).sliced(start, length) != replacement) {
        m_text.replace(start, length, replacement);
        m_changed = true;
    }
    return start + replacement.size();
}

QString SpellCheckRun::line() const
{
    qsizetype begin = m_word.start;
    while (begin > 0 && !is_line_break(m_text.at(begin - 1)))
        --begin;
    qsizetype end = m_word.start + m_word.length;
    while (end < m_text.size() && !is_line_break(m_text.at(end)))
        ++end;
    return m_text.mid(begin, end - begin);
}

qsizetype SpellCheckRun::wordStartInLine() const
{
    qsizetype begin = m_word.start;
    while (begin > 0 && !is_line_break(m_text.at(begin - 1)))
        --begin;
    return m_word.start - begin;
}

QStringList SpellCheckRun::suggestions() const
{
    if (m_atEnd)
        return {};
    const QString w = word();
    // The word serves as the cache key, so repeated calls do not search again. A cleared key is
    // null but compares equal to an empty string, hence the extra isNull test.
    if (m_suggestionsFor != w || m_suggestionsFor.isNull()) {
        m_suggestions = m_checker.suggestions(w);
        m_suggestionsFor = w;
    }
    return m_suggestions;
}

void SpellCheckRun::ignoreOnce()
{
    if (!m_atEnd)
        advance(m_word.start + m_word.length);
}

void SpellCheckRun::ignoreAll()
{
    if (m_atEnd)
        return;
    m_ignored.insert(word());
    advance(m_word.start + m_word.length);
}

void SpellCheckRun::change(const QString& replacement)
{
    if (!m_atEnd)
        advance(replaceCurrent(replacement));
}

void SpellCheckRun::changeAll(const QString& replacement)
{
    if (m_atEnd)
        return;
    // The word is recorded before the text is edited, because word() reads through m_word and
    // would give other characters afterwards.
    m_changeAll.insert(word(), replacement);
    advance(replaceCurrent(replacement));
}

void SpellCheckRun::addToDictionary()
{
    if (m_atEnd)
        return;
    m_checker.addToSession(word());
    // Moves past the word without asking the checker about it again.
    advance(m_word.start + m_word.length);
}

}  // namespace spell
