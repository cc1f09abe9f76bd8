// Preloaded into the main program by a test: the program ends as a kill would end it at one moment
// of its work on drop files, so that a test can stop it at that very moment:
// - KILL_AT_DROP_FILE_DELETION=n: at its n-th deletion of a drop file (a "*.asc" file, or one moved
//   aside as "*.taken"), before the file goes; the first when nothing else is set;
// - KILL_AFTER_DROP_FILE_DELETION=n: right after its n-th such deletion went through;
// - KILL_AFTER_DROP_FILE_MOVE=n: right after it moved its n-th drop file aside ("*.taken").
// Other deletions and renames pass through to the C library. Built for tests only; never part of
// a program.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>

namespace {

bool endsWith(const char* path, const char* end)
{
    const size_t n = path ? std::strlen(path) : 0, m = std::strlen(end);
    return n > m && ::strcasecmp(path + n - m, end) == 0;
}

bool isDropFile(const char* path) { return endsWith(path, ".asc") || endsWith(path, ".taken"); }

long limit(const char* name)
{
    const char* at = std::getenv(name);
    const long n = at ? std::atol(at) : 0;
    return n > 0 ? n : 0;
}

std::atomic<long> g_deletions{0};
std::atomic<long> g_moves{0};

// Before a deletion: true when the kill comes right after it.
bool countDeletion(const char* path)
{
    if (!isDropFile(path))
        return false;
    const long n = ++g_deletions;
    const long before = limit("KILL_AT_DROP_FILE_DELETION"), after = limit("KILL_AFTER_DROP_FILE_DELETION");
    const long moveAfter = limit("KILL_AFTER_DROP_FILE_MOVE");
    if (n >= before && before > 0)
        ::raise(SIGKILL);
    if (before == 0 && after == 0 && moveAfter == 0 && n >= 1)
        ::raise(SIGKILL);
    return after > 0 && n >= after;
}

template <typename F> F next(const char* name) { return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name)); }

int ended(int result, bool killAfter)
{
    if (killAfter)
        ::raise(SIGKILL);
    return result;
}

}  // namespace

extern "C" {

int unlink(const char* path)
{
    const bool killAfter = countDeletion(path);
    static const auto real = next<int (*)(const char*)>("unlink");
    return ended(real(path), killAfter);
}

int unlinkat(int dirfd, const char* path, int flags)
{
    const bool killAfter = countDeletion(path);
    static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
    return ended(real(dirfd, path, flags), killAfter);
}

int remove(const char* path)
{
    const bool killAfter = countDeletion(path);
    static const auto real = next<int (*)(const char*)>("remove");
    return ended(real(path), killAfter);
}

int rename(const char* from, const char* to)
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    const long after = limit("KILL_AFTER_DROP_FILE_MOVE");
    return ended(result, result == 0 && after > 0 && endsWith(to, ".taken") && ++g_moves >= after);
}

}  // extern "C"
