/*
 * Turns an errno value into a TwError that the error policies can sort by number, its text being
 * the system's message and the path.
 */
#include "platform/seams/tw_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

TwError fileError(int e, const QString& path)
{
    // An errno without a case below keeps this number: EIO gives 75.
    int n = err::PathFileAccess;
    switch (e) {
    case ENOENT: n = err::FileNotFound; break;
    case ENOTDIR: n = err::PathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS: n = err::PermissionDenied; break;
    case ENOSPC:
    case EDQUOT: n = err::DiskFull; break;
    case EBUSY:
    case ETXTBSY: n = err::FileAlreadyOpen; break;
    default: break;
    }
    return TwError(n, QString::fromLocal8Bit(std::strerror(e)) + QStringLiteral(": ") + path);
}

}  // namespace platform
