#include "core/ErrorCodes.h"

#include <cerrno>

namespace ErrorCodes
{

namespace
{
const char* const resultNames[] = {
    "resOK", "resNotImplemented", "resInternalError", "resCancelled", "resUnhandledOSError",
    "resAccessDenied", "resConnectionLost", "resProtocolError", "resTimeout", "resNotFound",
    "resOutOfBounds", "resIncompleteIO", "resIOError", "resSeekError", "resReadOnly",
    "resNotReady", "resUnalignedIO", "resInvalidParameter", "resBusy", "resInvalidConfiguration",
    "resDataViewError", "resActive", "resInactive", "resInvalidRequestType", "resUnsupportedLayout",
    "resNotMounted", "resLayoutValidationFailed", "resNotFormatted", "resCorruptedFileSystem",
    "resOutOfSpace", "resDirectoryNotFound", "resSharingViolation", "resLockFailed",
    "resNotSupported", "resEndOfFile", "resAlreadyExists", "resNotEmpty", "resNameTooLong",
    "resUnsupportedDevice",
};
static_assert(sizeof(resultNames) / sizeof(resultNames[0]) == resUnsupportedDevice + 1);
} // namespace

const char* resultName(EResult result)
{
    const auto index = static_cast<uint32_t>(result);
    if (index > static_cast<uint32_t>(resUnsupportedDevice))
        return "<Unknown>";
    return resultNames[index];
}

EResult mapErrno(int error)
{
    switch (error)
    {
    case 0: return resInternalError;
    case EPERM:
    case EACCES: return resAccessDenied;
    case ENOENT: return resNotFound;
    case ENOTDIR: return resDirectoryNotFound;
    case ENOMEDIUM:
    case ENODEV:
    case ENXIO: return resNotReady;
    case EBUSY:
    case ETXTBSY: return resSharingViolation;
    case EINVAL: return resInvalidParameter;
    case ENOTTY:
    case EOPNOTSUPP:
    case ENOSYS: return resInvalidRequestType;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return resOutOfSpace;
    case ETIMEDOUT: return resTimeout;
    case EIO:
    case EREMOTEIO: return resIOError;
    case EROFS: return resReadOnly;
    case EEXIST: return resAlreadyExists;
    case ENOTEMPTY: return resNotEmpty;
    case ENAMETOOLONG: return resNameTooLong;
    default: return resUnhandledOSError;
    }
}

bool isNotReadyError(int error)
{
    return mapErrno(error) == resNotReady;
}

bool isNotSupportedError(int error)
{
    return mapErrno(error) == resInvalidRequestType;
}

bool isAlreadyExistsError(int error)
{
    return error == EEXIST;
}

} // namespace ErrorCodes
