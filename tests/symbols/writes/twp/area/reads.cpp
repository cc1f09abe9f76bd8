#include <fcntl.h>

int openDataFile(const char* path, int flags);

// What reads, opens a device, or creates through the data files' maker passes:
// ::open(path, O_WRONLY | O_CREAT) in a comment too.
int reads(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }
int port(const char* path) { return ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK); }
int log(const char* path) { return openDataFile(path, O_WRONLY | O_APPEND | O_CREAT); }
