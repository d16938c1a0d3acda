/*
 * Maps each registry result code to a short fixed English text.
 */
#include "platform/RegistryTypes.h"

namespace Platform
{

const char* registryResultName(ERegistryResult result)
{
    switch (result)
    {
    case rrOK: return "ok";
    case rrNotFound: return "not found";
    case rrNoMoreItems: return "no more items";
    case rrMoreData: return "more data";
    case rrAccessDenied: return "access denied";
    case rrInvalidName: return "invalid name";
    case rrBusy: return "busy";
    case rrWriteFailed: return "write failed";
    }
    // Reached only by a value outside the enumerators, so a cast integer still yields a string and
    // not null.
    return "unknown";
}

} // namespace Platform
