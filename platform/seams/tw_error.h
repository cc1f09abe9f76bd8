#pragma once
// The error that a failing step raises. Numbers follow the classic run-time numbering the error
// policies of both programs are written against: 52..76 file errors, 3000..3799 database errors,
// anything else a program error. Database errors come from platform/db, which maps SQLite's
// conditions onto the numbers the policies retry (see db_error.h).
#include <QString>
#include <stdexcept>

namespace platform {

class TwError : public std::runtime_error {
public:
    TwError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
    {
    }
    int number() const { return m_number; }
    const QString& description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

// Run-time error numbers the code raises itself.
}  // namespace platform

namespace platform::err {
constexpr int InvalidArgument = 5;
constexpr int Overflow = 6;
constexpr int ObjectNotSet = 91;
constexpr int FileNotFound = 53;
constexpr int FileAlreadyOpen = 55;
constexpr int DiskFull = 61;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
}  // namespace platform::err

namespace platform {

// A file error for errno (52..76 range), with the system's text.
TwError fileError(int errnoValue, const QString& path);

}  // namespace platform
