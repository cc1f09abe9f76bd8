/*
 * Opens files for writing by calling open() directly, with and without the :: prefix.
 */
#include <fcntl.h>

int open_creat(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644); }
int open_append(const char* path) { return open(path, O_APPEND | O_WRONLY); }
