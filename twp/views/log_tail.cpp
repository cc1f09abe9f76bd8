#include "twp/views/log_tail.h"

#include "platform/text/ansi_text.h"

#include <QFile>

namespace views {

namespace {

// Hands each line's bytes (its end not included) to sink. A file that goes while it is read (the
// engine's archive move) ends the lines where it went.
void for_each_line(QFile& f, const std::function<void(const QByteArray&)>& sink)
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
                sink(line);
                line.clear();
            } else {
                line.append(c);
            }
        }
    }
    if (!line.isEmpty())
        sink(line);
}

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
    for_each_line(f, [&](const QByteArray& line) {
        if (remaining > limit) {
            remaining -= line.size();
            return;
        }
        out.lines << platform::from_ansi(line);
        if (++since_progress == 100 && progress) {
            since_progress = 0;
            progress();
        }
    });
    return out;
}

bool read_log_lines(const QString& path, const std::function<void(const QString&)>& sink)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for_each_line(f, [&](const QByteArray& line) { sink(platform::from_ansi(line)); });
    return true;
}

}  // namespace views
