// Preloaded into the main program by a test: the program ends as a kill would end it, at its n-th
// deletion of a drop file ("*.asc"; n from KILL_AT_DROP_FILE_DELETION, else the first), so that a
// test can stop it at that very moment. Other deletions pass through to the C library. Built for
// tests only; never part of a program.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>

namespace {

bool isDropFile(const char* path)
{
    const size_t n = path ? std::strlen(path) : 0;
    return n > 4 && ::strcasecmp(path + n - 4, ".asc") == 0;
}

std::atomic<long> g_deletions{0};

void countDeletion(const char* path)
{
    if (!isDropFile(path))
        return;
    const char* at = std::getenv("KILL_AT_DROP_FILE_DELETION");
    const long n = at ? std::atol(at) : 1;
    if (++g_deletions >= (n > 0 ? n : 1))
        ::raise(SIGKILL);
}

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int unlink(const char* path)
{
    countDeletion(path);
    static const auto real = next<int (*)(const char*)>("unlink");
    return real(path);
}

int unlinkat(int dirfd, const char* path, int flags)
{
    countDeletion(path);
    static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
    return real(dirfd, path, flags);
}

int remove(const char* path)
{
    countDeletion(path);
    static const auto real = next<int (*)(const char*)>("remove");
    return real(path);
}

}  // extern "C"
