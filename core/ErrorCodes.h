#pragma once

#include <cstdint>

namespace ErrorCodes
{

// The numbering is stored in progress snapshots and compared by callers:
// never reorder or renumber.
enum EResult : int32_t
{
    resOK = 0,
    resNotImplemented = 1,
    resInternalError = 2,
    resCancelled = 3,
    resUnhandledOSError = 4,
    resAccessDenied = 5,
    resConnectionLost = 6,
    resProtocolError = 7,
    resTimeout = 8,
    resNotFound = 9,
    resOutOfBounds = 10,
    resIncompleteIO = 11,
    resIOError = 12,
    resSeekError = 13,
    resReadOnly = 14,
    resNotReady = 15,
    resUnalignedIO = 16,
    resInvalidParameter = 17,
    resBusy = 18,
    resInvalidConfiguration = 19,
    resDataViewError = 20,
    resActive = 21,
    resInactive = 22,
    resInvalidRequestType = 23,
    resUnsupportedLayout = 24,
    resNotMounted = 25,
    resLayoutValidationFailed = 26,
    resNotFormatted = 27,
    resCorruptedFileSystem = 28,
    resOutOfSpace = 29,
    resDirectoryNotFound = 30,
    resSharingViolation = 31,
    resLockFailed = 32,
    resNotSupported = 33,
    resEndOfFile = 34,
    resAlreadyExists = 35,
    resNotEmpty = 36,
    resNameTooLong = 37,
    resUnsupportedDevice = 38,
};

// The value's own name ("resOK" ...), "<Unknown>" for any other number.
// Never null; the text is static.
const char* resultName(EResult result);

// The one mapping from a system error (errno) to a result. A failure that
// recorded no error (0) is an internal error, never success.
EResult mapErrno(int error);

// Small predicates for the places that must tell particular system errors apart.
bool isNotReadyError(int error);        // no medium, no such device
bool isNotSupportedError(int error);    // the device does not know the request
bool isAlreadyExistsError(int error);

} // namespace ErrorCodes
