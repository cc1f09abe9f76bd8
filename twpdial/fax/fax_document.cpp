/*
 * Composes the text of a fax and works out the checked values and argument lists its call needs,
 * without touching files or processes. compose_fax_text yields the text and fax_file_bytes its
 * bytes for the work file. Numbers and prefixes share one character rule, undialled, and their
 * refusals are worded by refused_identifier. The argument builders check nothing themselves, so
 * their values have to go through fax_number_problem, fax_prefix_problem, efax_init or
 * fax_client_name beforehand.
 */
#include "twpdial/fax/fax_document.h"

#include "common/setting_values.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_text.h"
#include "twpdial/engine/wire_id.h"
#include "twpdial/net/smtp_mail.h"

namespace twpdial {

QString default_fax_template(bool sendSubject)
{
    // The empty strings become blank lines once joined: without a subject the layout is "To:
    // %FullName%", "From: %Sender%", a blank line and "%Message%".
    QStringList lines{QStringLiteral("To: %FullName%"), QStringLiteral("From: %Sender%"), QString()};
    if (sendSubject)
        lines << QStringLiteral("Subject: %Subject%") << QString();
    lines << QStringLiteral("%Message%");
    return lines.join(QStringLiteral("\r\n"));
}

QString compose_fax_text(const FaxDocumentInput& in)
{
    QString layout = in.layout;
    if (trim_blanks(layout).isEmpty())
        layout = default_fax_template(in.sendSubject);

    QString text = in.macros.message;
    QString subject;
    // The subject is cut only for a layout that names %Subject% in exactly this case; otherwise it
    // stays empty and the message is left whole.
    if (layout.contains(QLatin1String("%Subject%"), Qt::CaseSensitive))
        subject = cut_subject(text, in.subjectDelimiter, in.subjectSearch, in.carrierMax, in.recipientMax);
    // The filter runs on message and subject before they are put into the layout, so the
    // template's own line breaks are not touched by it.
    if (in.dropControl) {
        text = twpdial::frmRHSched::StripControlCharacters(text);
        subject = twpdial::frmRHSched::StripControlCharacters(subject);
    } else {
        text = high_characters_to_tilde(text);
        subject = high_characters_to_tilde(subject);
    }

    MacroValues v = in.macros;
    v.subject = subject;
    v.message = text;
    QString out = expand_macros(layout, v);
    // Done after the macros, so tabs from the template and from the values are both widened, and
    // before the cut, so the blanks count towards the recipient's maximum: "A", TAB, "B" counts as
    // 9 characters.
    out.replace(QLatin1Char('\t'), QString(kTabBlanks, u' '));
    return cut_to(out, in.recipientMax);
}

QByteArray fax_file_bytes(const QString& text)
{
    QByteArray out;
    // Going by code points makes a surrogate pair one "~" instead of two. U+00F6 becomes the
    // single byte F6, and U+20AC becomes "~".
    out.reserve(text.size() + 2);
    for (const char32_t c : text.toUcs4())
        out += c > 255 ? '~' : char(c);
    return out + "\r\n";
}

QString fax_number(const QString& dialPrefix, const QString& number) { return trim_blanks(dialPrefix) + number; }

namespace {

const QString kFaxCall = QStringLiteral("a fax call");

// The first character of text that a fax number may not hold, or none.
std::optional<char32_t> undialled(const QString& text)
{
    // The test against 127 must come before QChar, which holds only 16 bits: U+1002B cut to 002B
    // would pass as "+". Letters count in capitals only, so "w" is refused.
    for (const uint point : text.toUcs4())
        if (!(point >= '0' && point <= '9') && (point > 127 || !QStringLiteral(" +-,*#WPT").contains(QChar(point))))
            return char32_t(point);
    return std::nullopt;
}

}  // namespace

QString fax_number_problem(const QString& number)
{
    if (const std::optional<char32_t> c = undialled(number))
        return refused_identifier(QStringLiteral("fax number"), number, *c, kFaxCall);
    // Allowed characters alone are not enough: an empty number or "+-" passes the test above and
    // is refused here.
    bool digit = false;
    for (const QChar c : number)
        digit = digit || (c.unicode() >= '0' && c.unicode() <= '9');
    if (!digit)
        return QStringLiteral("The fax number \"%1\" holds no digit. Marking message as bad").arg(number);
    return {};
}

QString fax_prefix_problem(const QString& dialPrefix)
{
    const QString prefix = trim_blanks(dialPrefix);
    if (const std::optional<char32_t> c = undialled(prefix))
        return refused_identifier(QStringLiteral("dial prefix"), prefix, *c, kFaxCall);
    return {};
}

int fax_class(const QString& modemSettings)
{
    const double n = common::read_number_lenient(modemSettings);
    // Only the exact values count, so 2.5 gives class 1, not 2.
    return n == 1.0 || n == 2.0 || n == 3.0 ? int(n) : 1;
}

std::optional<QString> efax_init(const QString& initString, QString* problem)
{
    QString init = initString;
    if (init.startsWith(QLatin1String("AT"), Qt::CaseInsensitive))
        init = init.mid(2);
    // The check covers the string as configured, "AT" included, so a refusal quotes what the user
    // entered.
    const WireId wire = WireId::encode(QStringLiteral("init string"), initString, QStringLiteral("a modem command"));
    if (!wire.ok()) {
        if (problem)
            *problem = wire.problem();
        return std::nullopt;
    }
    if (init.startsWith(QLatin1Char('-'))) {
        if (problem)
            *problem = QStringLiteral("The init string \"%1\" cannot be given to the modem: efax would read it as "
                                      "an option")
                           .arg(initString);
        return std::nullopt;
    }
    return init;
}

// "@" has to go because sendfax_arguments joins name and number with it: "J@ne" becomes "Jne",
// leaving one "@" before the number.
QString fax_client_name(const QString& fullName)
{
    QString out;
    for (const QChar c : fullName)
        if (c != u'@' && c.unicode() >= 32 && c.unicode() != 127 && c.category() != QChar::Other_Control)
            out += c;
    return out;
}

QStringList efax_arguments(const QString& device, int faxClass, const QString& init, const QString& number,
                           const QStringList& pages)
{
    // Class 2 gives -o2, class 3 gives -o0, and any other value gives -o1.
    const char* option = faxClass == 2 ? "-o2" : faxClass == 3 ? "-o0" : "-o1";
    QStringList args{QStringLiteral("-d"), device, QLatin1String(option)};
    if (!init.isEmpty())
        args << QStringLiteral("-i") + init;
    // The number follows -t directly and the pages come last, in the order given. Each is its own
    // argument, so blanks in a number or path do not split it.
    args << QStringLiteral("-t") << number << pages;
    return args;
}

QStringList sendfax_arguments(const QString& name, const QString& number, const QString& server,
                              const QString& document)
{
    QStringList args{QStringLiteral("-n"), QStringLiteral("-d"), name + QLatin1Char('@') + number};
    if (!server.isEmpty())
        args << QStringLiteral("-h") << server;  // caller passes it trimmed
    args << document;
    return args;
}

}  // namespace twpdial
