/*
 * Splits the older preset file into records of three fields with one forward pass over its decoded
 * text. A round of the main loop either skips a line end or takes one field and hands it to push,
 * which fills the current record and stores it when the third field arrives. The file reader on
 * top answers with an empty list when the file is missing or cannot be opened.
 */
#include "twp/upgrade/preset_file.h"

#include "platform/text/ansi_text.h"

#include <QFile>
#include <QFileInfo>

namespace upgrade {

namespace {
// The same number as the rows convert302to500 makes in tw_presets.
constexpr int kMaxRecords = 100;
constexpr qint64 kMaxBytes = 1 << 20;
}  // namespace

std::vector<PresetEntry> parse_preset_text(const QString& text)
{
    std::vector<PresetEntry> out;
    PresetEntry current;
    int field = 0;
    auto push = [&](const QString& value) {
        current[field++] = value;
        if (field == 3) {
            out.push_back(current);
            current = {};
            field = 0;
        }
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && int(out.size()) < kMaxRecords) {
        // Line ends between records (and blank lines) separate nothing of their own.
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
            ++i;
            continue;
        }
        while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
            ++i;
        QString value;
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
            for (; i < n; ++i) {
                if (text[i] == QLatin1Char('"')) {
                    // Two quotes in a row stand for one and the field goes on, with i moved past
                    // the second. The input "a, ""b""" thus reads as a, "b" and keeps its comma.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
            // Whatever follows the closing quote up to the separator is not part of the field.
            while (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
                ++i;
            value = text.mid(start, i - start).trimmed();
        }
        push(value);
        // A line "A,B," gets its third field here, since the main loop would skip the line end
        // without storing anything.
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
            // A comma that ends the line leaves an empty field after it.
            if ((i >= n || text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n'))
                && int(out.size()) < kMaxRecords)
                push(QString());
        }
    }
    // A last record with two fields is kept and its third stays empty.
    if (field > 0 && int(out.size()) < kMaxRecords)
        out.push_back(current);
    return out;
}

std::vector<PresetEntry> read_preset_file(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse_preset_text(platform::decode_text_file(f.read(kMaxBytes)));
}

}  // namespace upgrade
