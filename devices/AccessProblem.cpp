#include "devices/AccessProblem.h"

#include <cerrno>

namespace Devices
{

EAccessProblem accessProblem(bool read, bool write, int refusal, bool privileged)
{
    if (read && write)
        return apNone;
    switch (refusal)
    {
    case 0:
        // Opened for writing, but the device said it is read-only; no
        // refusal at all while nothing could be read is not understood.
        return read ? apWriteProtected : apRefused;
    case EROFS:
        return apWriteProtected;
    case EACCES:
    case EPERM:
        return privileged ? apNotPermitted : apNeedsRights;
    case EBUSY:
    case ETXTBSY:
        return apBusy;
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return apGone;
    default:
        return apRefused;
    }
}

} // namespace Devices
