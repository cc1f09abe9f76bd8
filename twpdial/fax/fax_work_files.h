#pragma once
// The work files of one fax call: the text as a private file (the mode of a new file in the folder)
// and, for the modem, a private folder (0700) for the converted pages, both in the user database
// folder under names no other call uses, held while the call runs (platform/folders/data_modes.h).
// They are removed when the call ends, whatever its outcome, so no file is left over to stop a
// later call; what a killed engine left goes at the next clean-up of the folder.
#include <QByteArray>
#include <QString>

namespace twpdial {

class FaxWorkFiles {
public:
    FaxWorkFiles() = default;
    FaxWorkFiles(const FaxWorkFiles&) = delete;
    FaxWorkFiles& operator=(const FaxWorkFiles&) = delete;
    ~FaxWorkFiles();

    // Writes the text file (and makes the page folder when asked); false with *problem set when
    // either cannot be made, in which case nothing is left behind.
    bool create(const QString& folder, const QByteArray& text, bool pageFolder, QString* problem);

    QString textFile() const { return m_text; }
    QString pageFolder() const { return m_pages; }

    // Removes what create made; false with *problem set when something could not be removed.
    bool remove(QString* problem);

private:
    QString m_text;
    QString m_pages;
    int m_text_fd = -1;
    int m_pages_fd = -1;
};

}  // namespace twpdial
