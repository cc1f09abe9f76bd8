#include <fcntl.h>

// The maker of the data files opens what it makes with their mode: allowed.
int create(const char* path, mode_t mode) { return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode); }
