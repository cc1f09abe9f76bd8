#include "twp/views/log_tail.h"

#include "platform/seams/clock.h"
#include "platform/text/ansi_text.h"
#include "twp/core/slice_pace.h"

#include <QFile>
#include <algorithm>

namespace views {

namespace {

// Hands each line's bytes (its end not included) to sink, a line longer than `piece` bytes in parts
// of `piece` bytes and its rest (`continues` true for all but the last part), so that no line is
// held whole, however long. A part is handed on only once a further byte of its line has come: the
// last part of a line is never empty (unless the line is). sink answers false to end the reading.
// A file that goes while it is read (the engine's archive move) ends the lines where it went.
void for_each_line(QFile& f, qsizetype piece, const std::function<bool(const QByteArray&, bool)>& sink)
{
    QByteArray line;
    bool after_cr = false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = f.read(buffer, sizeof buffer);
        if (got <= 0)
            break;  // the end, or the file went: keep what was read
        for (qint64 i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\n' && after_cr) {
                after_cr = false;
                continue;
            }
            after_cr = c == '\r';
            if (c == '\r' || c == '\n') {
                if (!sink(line, false))
                    return;
                line.clear();
                continue;
            }
            if (line.size() == piece) {
                if (!sink(line, true))
                    return;
                line.clear();
            }
            line.append(c);
        }
    }
    if (!line.isEmpty())
        sink(line, false);
}

constexpr qsizetype kPartBytes = 64 * 1024;

}  // namespace

LogTail read_log_tail(const QString& path, qint64 limit, const std::function<void()>& progress)
{
    LogTail out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    out.found = true;
    qint64 remaining = f.size();
    int since_progress = 0;
    bool line_starts = true;
    bool skipped = false;  // the line being read is skipped
    QByteArray kept;  // the parts so far of the line being read, when it is kept
    for_each_line(f, kPartBytes, [&](const QByteArray& part, bool continues) {
        if (line_starts)
            skipped = remaining > limit;
        line_starts = !continues;
        if (skipped) {
            remaining -= part.size();
            return true;
        }
        kept += part;
        if (continues)
            return true;
        out.lines << platform::from_ansi(kept);
        kept.clear();
        if (++since_progress == 100 && progress) {
            since_progress = 0;
            progress();
        }
        return true;
    });
    return out;
}

LinesRead read_log_lines(const QString& path, qsizetype piece, const std::function<void(const QString&)>& sink,
                         const std::function<bool(double)>& tick)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return LinesRead::NoFile;
    const double size = double(std::max<qint64>(1, f.size()));
    qint64 ticked = platform::clock().monotonicMs();
    bool stopped = false;
    for_each_line(f, std::max<qsizetype>(1, piece), [&](const QByteArray& part, bool) {
        sink(platform::from_ansi(part));
        if (!tick || platform::clock().monotonicMs() - ticked < core::SlicePace::kAimMs)
            return true;
        stopped = !tick(std::min(1.0, double(f.pos()) / size));
        ticked = platform::clock().monotonicMs();
        return !stopped;
    });
    return stopped ? LinesRead::Stopped : LinesRead::Whole;
}

}  // namespace views
