/*
 * Creates the three folders and points the process's TWP_ variables at them; the destructor unsets
 * these without restoring earlier values, so instances must not overlap.
 */
#include "tests/support/lib/temp_folders.h"

#include <QDir>

namespace twtest {

TempFolders::TempFolders()
{
    QDir().mkpath(userAppData());
    QDir().mkpath(commonAppData());
    QDir().mkpath(registry());
    qputenv("TWP_USER_APPDATA", userAppData().toLocal8Bit());
    qputenv("TWP_COMMON_APPDATA", commonAppData().toLocal8Bit());
    qputenv("TWP_REGISTRY", registry().toLocal8Bit());
}

TempFolders::~TempFolders()
{
    qunsetenv("TWP_USER_APPDATA");
    qunsetenv("TWP_COMMON_APPDATA");
    qunsetenv("TWP_REGISTRY");
}

}  // namespace twtest
