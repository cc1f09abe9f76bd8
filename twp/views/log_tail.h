#pragma once
// Reading the engine's log for the log viewer: one entry per line (a line ends at CR, CR LF or
// LF), at most the last 8,000,000 characters. Lines are skipped from the front while the file's
// length less the characters of the skipped lines (line ends not counted) is above the limit, so
// the part kept holds at most the limit. The file is read as a stream, so memory grows with the part
// kept, not with the file. A file that goes while it is read (the engine's archive move) leaves the
// lines read so far.
#include <QString>
#include <QStringList>
#include <functional>

namespace views {

inline constexpr qint64 kLogShownChars = 8000000;

struct LogTail {
    bool found = false;  // the file was there
    QStringList lines;
};

// progress runs after every 100 lines kept.
LogTail read_log_tail(const QString& path, qint64 limit = kLogShownChars, const std::function<void()>& progress = {});

enum class LinesRead { NoFile, Whole, Stopped };

// Every line of the file, in file order, handed to sink as it is read (for a print of the whole
// log, which holds none of it): a line longer than `piece` characters in parts of `piece`
// characters and its rest, so memory stays bounded whatever the file holds. Between two parts, once
// a slice's time has passed since the last, tick(share of the file read) runs; false from it ends
// the reading (Stopped).
LinesRead read_log_lines(const QString& path, qsizetype piece, const std::function<void(const QString&)>& sink,
                         const std::function<bool(double)>& tick = {});

}  // namespace views
