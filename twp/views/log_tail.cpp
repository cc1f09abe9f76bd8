#include "twp/views/log_tail.h"

#include "common/ansi_text.h"

#include <QFile>

namespace views {

LogTail read_log_tail(const QString& path, qint64 limit, const std::function<void()>& progress)
{
    LogTail out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    out.found = true;
    qint64 remaining = f.size();
    QByteArray line;
    bool after_cr = false;
    int since_progress = 0;
    const auto end_line = [&] {
        if (remaining > limit) {
            remaining -= line.size();
        } else {
            out.lines << tw::from_ansi(line);
            if (++since_progress == 100 && progress) {
                since_progress = 0;
                progress();
            }
        }
        line.clear();
    };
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
            if (c == '\r' || c == '\n')
                end_line();
            else
                line.append(c);
        }
    }
    if (!line.isEmpty())
        end_line();
    return out;
}

}  // namespace views
