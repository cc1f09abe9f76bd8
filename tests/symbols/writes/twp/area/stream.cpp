/*
 * Opens the file at path for writing, which creates or empties it.
 */
#include <fstream>

void stream(const char* path) { std::ofstream out(path); }
