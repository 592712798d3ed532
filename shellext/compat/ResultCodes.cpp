/*
 * Translates errno values into the system error codes that the rest of this code returns.
 */
#include "compat/ResultCodes.h"

#include <cerrno>

namespace ShellCompat {

std::uint32_t errorCodeFromErrno(int errnoValue)
{
    // Values not listed, such as EIO or EBUSY, fall back to GenFailure; 0 maps to Success, so a
    // cleared errno reads as no error.
    switch (errnoValue) {
    case 0:
        return ErrorCode::Success;
    case ENOENT:
        return ErrorCode::FileNotFound;
    case ENOTDIR:
    case ELOOP:
        return ErrorCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorCode::AccessDenied;
    case ENOMEM:
        return ErrorCode::NotEnoughMemory;
    case ENOSPC:
    case EDQUOT:
        return ErrorCode::DiskFull;
    case EEXIST:
        return ErrorCode::AlreadyExists;
    case ENAMETOOLONG:
        return ErrorCode::FilenameTooLong;
    case EINVAL:
        return ErrorCode::InvalidParameter;
    default:
        return ErrorCode::GenFailure;
    }
}

} // namespace ShellCompat
