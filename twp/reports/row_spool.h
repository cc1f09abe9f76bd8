#pragma once
// The body rows of a report kept in a private file instead of memory, so that a report of millions
// of rows holds a page's worth of them at a time: rows are appended in order and read back from
// any row on. The file has no name (it is gone with the process, whatever ends it) and is the
// owner's alone; it is made only once the rows outgrow a small buffer. Where it cannot be made or
// written, the rows stay in memory: the report is printed all the same.
#include "twp/reports/report_row.h"

#include <QByteArray>
#include <functional>
#include <vector>

namespace reports {

class RowSpool {
public:
    RowSpool() = default;
    ~RowSpool();
    RowSpool(RowSpool&& other) noexcept;
    RowSpool& operator=(RowSpool&& other) noexcept;
    RowSpool(const RowSpool&) = delete;
    RowSpool& operator=(const RowSpool&) = delete;

    void append(const Row& row);
    int count() const { return m_count; }
    // Hands rows first.. (0-based) to take in order until take answers false (then false) or the
    // rows end (then true). While rows read ahead from the file are waited for, waiting runs every
    // few milliseconds (a print lets its windows answer in it).
    bool read(int first, const std::function<bool(const Row&)>& take, const std::function<void()>& waiting = {}) const;
    // Lets every row go and closes the file.
    void clear();
    // Whether the rows went to a file (they outgrew the buffer and the file could be written).
    bool inFile() const { return m_fd >= 0 && !m_failed; }

private:
    class Reader;
    void flush();

    int m_fd = -1;
    bool m_failed = false;  // the file could not be made or written: the rows stay in m_buffer
    qint64 m_flushed = 0;  // bytes in the file; the rows after them are in m_buffer
    QByteArray m_buffer;  // whole rows not yet written
    std::vector<qint64> m_marks;  // where every kMarkEvery'th row starts
    int m_count = 0;
};

}  // namespace reports
