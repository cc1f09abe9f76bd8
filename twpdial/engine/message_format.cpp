/*
 * Turns a queued message into text ready for the wire. lay_out_message finds the recipient's
 * template, fills its macros, widens tabs and cuts the result; split_packets then divides a text
 * into numbered packets. message_macros prepares the values but leaves subject and message empty,
 * so a sender sets those before the layout. The folder listing and template texts sit in one
 * static PassTemplates, which is filled only while a TemplatesForPass object lives.
 */
#include "twpdial/engine/message_format.h"

#include "common/log_file.h"
#include "platform/seams/clock.h"
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_text.h"
#include "twpdial/engine/time_zone.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <optional>

namespace twpdial {

namespace {

bool isCutCharacter(QChar c)
{
    // split_packets cuts after one of these, so a hyphen or full stop stays at the end of the
    // packet it closes.
    switch (c.unicode()) {
    case ' ':
    case '-':
    case ',':
    case '.':
    case '\r':
    case '\n':
    case '\t': return true;
    default: return false;
    }
}

QString shortDate(const QDateTime& t)
{
    // The date follows the system's regional format, unlike twelve_hour_time, which is fixed to
    // the C locale.
    return t.isValid() ? QLocale::system().toString(t.date(), QLocale::ShortFormat) : QString();
}

}  // namespace

std::optional<QString> numeric_text(const QString& text)
{
    const qsizetype length = text.size();
    if (length == 0)
        return std::nullopt;
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    // Whole-number division: 2 digits in 5 characters give exactly 40 and are kept, while "Call
    // 55" gives 200 / 7 = 28 and becomes "999". A text without digits gives 0, so it ends as "999"
    // too.
    if (digits.size() * 100 / length < 40)
        digits = QStringLiteral("999");
    return trim_blanks(digits);
}

QString high_characters_to_tilde(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Going through UCS-4 makes a character outside the basic plane one "~"; walking the UTF-16
    // units would give two.
    for (const char32_t c : text.toUcs4())
        out += c > 127 ? QChar(u'~') : QChar(char16_t(c));
    return out;
}

namespace {

// The template folder's listing and the template texts read during the pass in progress.
struct PassTemplates {
    // Counts the living TemplatesForPass objects, so nested ones share a cache and only the end of
    // the last one empties it.
    int depth = 0;
    std::optional<common::NoCaseFolder> folder;
    QHash<QString, QString> texts;
};

PassTemplates& passTemplates()
{
    static PassTemplates p;
    return p;
}

}  // namespace

TemplatesForPass::TemplatesForPass() { ++passTemplates().depth; }

TemplatesForPass::~TemplatesForPass()
{
    PassTemplates& p = passTemplates();
    if (--p.depth == 0) {
        p.folder.reset();
        p.texts.clear();
    }
}

QString template_file(const QString& folder, const QString& recipientName, const QString& carrierName,
                      const QString& extension)
{
    PassTemplates& pass = passTemplates();
    const bool inPass = pass.depth > 0;
    // A call for another folder during the pass replaces the listing, so names are not looked up
    // in the wrong one.
    if (inPass && (!pass.folder || pass.folder->folder() != folder))
        pass.folder.emplace(folder);
    // Listed once for the three names (a message asks for two kinds of template, mostly missing).
    std::optional<common::NoCaseFolder> own;
    // Outside a pass the listing belongs to this call alone; own is declared before the reference
    // so that it outlives the loop.
    common::NoCaseFolder& files = inPass ? *pass.folder : own.emplace(folder);
    for (const QString& name :
         {recipientName + extension, carrierName + extension, QStringLiteral("global") + extension}) {
        // A "/" would lead out of the folder, and a NUL would end the name early in a system call.
        // The next name is still tried.
        if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
            continue;
        if (inPass) {
            if (const std::optional<QString> path = files.findListed(name))
                return *path;
            continue;
        }
        // The path counts only if a file is there, so a directory called global.mtp is not taken
        // for a template.
        const QString path = files.find(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString twelve_hour_time(const QTime& t)
{
    // The C locale keeps the marker AM or PM in every regional setting; 00:30 gives "12:30 AM".
    return t.isValid() ? QLocale::c().toString(t, QStringLiteral("hh:mm AP")) : QString();
}

QString expand_macros(QString text, const MacroValues& v)
{
    // In order, each over the text as the macros before it left it (a value may hold a later
    // macro). A value is made only for a macro the text holds: most layouts name two or three, and
    // the dates and the zone cost a local-time conversion and a format each.
    const auto put = [&](const char* macro, const auto& value) {
        const QLatin1String name(macro);
        if (text.contains(name, Qt::CaseSensitive))
            text.replace(name, value(), Qt::CaseSensitive);
    };
    // Wraps a stored text as the callable that put expects. It holds a reference, so the text is
    // copied only when its macro is found.
    const auto field = [](const QString& s) { return [&s] { return s; }; };
    // The order shows in the result: a "%Pin%" inside the message text is still filled, but a
    // "%Subject%" there stays as written because its turn has passed.
    put("%Subject%", field(v.subject));
    put("%Message%", field(v.message));
    put("%Sender%", field(v.sender));
    put("%Recipient%", field(v.recipient));
    put("%Pin%", field(v.pin));
    put("%FullName%", field(v.fullName));
    put("%Comment1%", field(v.comment1));
    put("%Comment2%", field(v.comment2));
    put("%Date%", [&] { return shortDate(v.now); });
    put("%Time%", [&] { return twelve_hour_time(v.now.time()); });
    put("%RequestedDate%", [&] { return shortDate(v.requested); });
    put("%RequestedTime%", [&] { return v.requested.isValid() ? twelve_hour_time(v.requested.time()) : QString(); });
    put("%MilitaryTime%", [&] { return twpdial::mdlRHSched::format_hhnn(v.now); });
    put("%RequestedMilitaryTime%",
        [&] { return v.requested.isValid() ? twpdial::mdlRHSched::format_hhnn(v.requested) : QString(); });
    put("%TimeZone%", [] { return twpdial::frmRHSched::TimeZone(); });
    put("%ShortTimeZone%", [] { return twpdial::mdlRHSched::time_zone_letter(); });
    return text;
}

QString cut_to(const QString& text, qint64 maximum, const KeepsWithNext& keeps)
{
    // Zero does not mean unlimited: a recipient whose maxchars is 0 gets an empty text.
    if (maximum <= 0)
        return {};
    if (text.size() <= maximum)
        return text;
    qsizetype n = qsizetype(maximum);
    // Looks at the last character that would be kept. With a maximum of 10 and an escape lead at
    // index 9, nine characters remain.
    if (keeps && keeps(text.at(n - 1)))
        --n;
    return text.left(n);
}

std::optional<QStringList> split_packets(const QString& text, qint64 carrierMaximum, QString* problem,
                                         const KeepsWithNext& keeps)
{
    qint64 size = carrierMaximum;
    if (text.size() <= size)
        return QStringList{text};

    // Taken off only once the text is known not to fit: with a maximum of 80, a text of 80 goes
    // out whole and unnumbered, while one of 81 is split into pieces of at most 73.
    size -= kPacketPrefixRoom;
    if (size < 1) {
        *problem = QStringLiteral("The carrier's maximum of ") + QString::number(carrierMaximum)
            + QStringLiteral(" characters leaves no room for the packet numbers");
        return std::nullopt;
    }
    QStringList packets;
    QString rest = text;
    while (rest.size() > size) {
        qsizetype cut = 0;
        // p is the number of characters the packet would keep. For a size of 73 it runs from 73
        // down to 63, and the lower bound of 1 keeps the index from going below zero.
        for (qint64 p = size; p >= qMax<qint64>(1, size - 10); --p) {
            if (isCutCharacter(rest.at(qsizetype(p - 1)))) {
                cut = qsizetype(p);
                break;
            }
        }
        // No break nearby, so the word is cut at full size. The test for cut > 1 leaves at least
        // one character in the packet; an empty one would keep the loop from advancing.
        if (cut == 0) {
            cut = qsizetype(size);
            if (keeps && cut > 1 && keeps(rest.at(cut - 1)))
                --cut;
        }
        packets << rest.left(cut);
        // Without the trim, further blanks after the cut would open the next packet and use up its
        // room.
        rest = trim_blanks(rest.mid(cut));
        // The rest still needs a packet of its own, so reaching the limit here means one too many;
        // 2000 packets from the loop plus the rest are allowed.
        if (packets.size() >= kMaxPackets) {
            *problem = QStringLiteral("The message would need more than ") + QString::number(kMaxPackets)
                + QStringLiteral(" packets");
            return std::nullopt;
        }
    }
    packets << rest;

    // Numbering waits until the split is done because each prefix names the total, as in "3of12:".
    const QString count = QString::number(packets.size());
    for (qsizetype i = 0; i < packets.size(); ++i)
        packets[i] = QString::number(i + 1) + QStringLiteral("of") + count + QLatin1Char(':') + packets[i];
    return packets;
}

MacroValues message_macros(const QueuedMessage& m, const RecipientRow& r, const QString& senderName, const QString& pin)
{
    MacroValues v;
    v.sender = senderName;
    v.recipient = r.name;
    v.pin = pin;
    v.fullName = r.full_name;
    v.comment1 = r.extra1;
    v.comment2 = r.extra2;
    // One reading of the clock serves the date and both time macros, so they cannot disagree
    // within a message.
    v.now = platform::clock().now();
    v.requested = m.requested;
    return v;
}

QString recipient_template(const QString& folder, const RecipientRow& r, const QString& fallback,
                           const QString& extension)
{
    const QString file = template_file(folder, r.name, r.carrier, extension);
    QString layout;
    if (!file.isEmpty()) {
        PassTemplates& pass = passTemplates();
        // Outside a pass the file is read on each call. Within one, even an empty result is
        // stored, so it is not read again.
        if (pass.depth == 0)
            layout = twpdial::frmRHSched::GetTemplate(file);
        else if (const auto known = pass.texts.constFind(file); known != pass.texts.constEnd())
            layout = *known;
        else
            layout = pass.texts.insert(file, twpdial::frmRHSched::GetTemplate(file)).value();
    }
    // The trim serves the test alone; a template with real content keeps its outer blanks.
    return trim_blanks(layout).isEmpty() ? fallback : layout;
}

QString lay_out_message(const QString& folder, const RecipientRow& r, const MacroValues& v, const KeepsWithNext& keeps)
{
    const QString layout = recipient_template(
        folder, r, r.remove_from ? QStringLiteral("%Message%") : QStringLiteral("%Sender%:%Message%"));
    QString out = expand_macros(layout, v);
    // Done after the macros so that tabs inside the message text are widened too, and before the
    // cut so that the added blanks count: "a", a tab and "b" grow from 3 characters to 9.
    out.replace(QLatin1Char('\t'), QString(kTabBlanks, u' '));
    return cut_to(out, r.maxchars, keeps);
}

}  // namespace twpdial
