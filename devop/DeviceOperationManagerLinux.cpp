#include "devop/DeviceOperationManagerLinux.h"

#include "core/ErrnoText.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "devop/ATACommand.h"
#include "devop/ATAStrings.h"
#include "devop/SCSICommand.h"
#include "devop/SCSICommandATAPassThrough.h"
#include "platform/DeviceIo.h"
#include "platform/SysfsNode.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <linux/hdreg.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>

using ErrorCodes::EResult;

namespace DevOp
{

DeviceOperationManagerLinux::DeviceOperationManagerLinux() = default;

DeviceOperationManagerLinux::DeviceOperationManagerLinux(const Platform::SysRoot& root) : FSysRoot(root) {}

DeviceOperationManagerLinux::~DeviceOperationManagerLinux()
{
    if (FHandle >= 0 && FOwnsHandle)
        Platform::deviceIo().close(FHandle);
}

void DeviceOperationManagerLinux::describe(ObjectDescriber& d) const
{
    d.field("Path", FPath);
    d.field("FExclusive", FExclusive);
    d.field("FWriteAccess", FWriteAccess);
    d.field("FReadAccess", FReadAccess);
    d.field("FQueryAccess", FQueryAccess);
    d.field("FDeviceType", FDeviceType);
    d.field("FAccessMethod", FAccessMethod);
}

bool DeviceOperationManagerLinux::tryOpen(const std::string& path, bool wantExclusive)
{
    struct Step
    {
        bool exclusiveOnly;
        int flags;
        const char* code;
        bool exclusive, write, read;
    };
    // O_EXCL on a block device is the kernel's exclusive claim; O_NONBLOCK lets
    // a drive without a medium open.
    static const Step steps[] = {
        {true, O_RDWR | O_EXCL | O_NONBLOCK, "RW EXCL", true, true, true},
        {false, O_RDWR | O_NONBLOCK, "RW", false, true, true},
        {false, O_RDONLY | O_NONBLOCK, "R", false, false, true},
    };
    FLastError = 0;
    for (const Step& step : steps)
    {
        if (step.exclusiveOnly && !wantExclusive)
            continue;
        const int fd = Platform::deviceIo().open(path, step.flags);
        if (fd < 0)
        {
            FLastError = -fd;
            LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::tryOpen")
                << "Failed: open " << step.code << " " << path << " " << Utils::errnoText(FLastError);
            continue;
        }
        FHandle = fd;
        FExclusive = step.exclusive;
        FWriteAccess = step.write;
        FReadAccess = step.read;
        FQueryAccess = step.read;
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::tryOpen")
            << "OK: open " << step.code << " " << path;
        return true;
    }
    return false;
}

EResult DeviceOperationManagerLinux::open(const std::string& path, bool wantExclusive)
{
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::open")
        << Log::Key("Path") << path << Log::sep << Log::Key("WantExclusive") << wantExclusive;
    if (FHandle >= 0)
    {
        LOG_OBJECT(Log::levError, "DevOp::DeviceOperationManagerLinux::open")
            << "Already have a handle when attempting to open " << path;
        return ErrorCodes::resBusy;
    }
    FPath = path;
    if (!tryOpen(path, wantExclusive))
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::open")
            << "Failed to open " << path << ": " << FLastError;
        return ErrorCodes::mapErrno(FLastError);
    }
    if (!determineDeviceType())
    {
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::open")
            << "Failed to determine device type for " << path << ": " << FLastError;
        Platform::deviceIo().close(FHandle);
        FHandle = -1;
        return ErrorCodes::mapErrno(FLastError);
    }
    FOwnsHandle = true;
    FLastError = 0;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::open")
        << "Opened " << path << " DeviceType " << FDeviceType;
    return ErrorCodes::resOK;
}

EResult DeviceOperationManagerLinux::setHandle(const std::string& path, int handle, bool exclusive, bool write,
                                               bool read, bool query)
{
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::setHandle")
        << Log::Key("Path") << path << Log::sep << Log::Key("IsExclusive") << exclusive << Log::sep
        << Log::Key("Write") << write << Log::sep << Log::Key("Read") << read << Log::sep << Log::Key("Query")
        << query;
    if (FHandle >= 0)
    {
        LOG_OBJECT(Log::levError, "DevOp::DeviceOperationManagerLinux::setHandle")
            << "Already have a handle when attempting to set handle for " << path;
        return ErrorCodes::resBusy;
    }
    FPath = path;
    FHandle = handle;
    FOwnsHandle = false;
    FExclusive = exclusive;
    FWriteAccess = write;
    FReadAccess = read;
    FQueryAccess = query;
    if (!determineDeviceType())
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::setHandle")
            << "Could not determine device type in setHandle for " << path;
        FHandle = -1; // the caller's descriptor: never closed here
        return ErrorCodes::mapErrno(FLastError);
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::setHandle")
        << "setHandle for " << path << " succeeded, DeviceType " << FDeviceType;
    return ErrorCodes::resOK;
}

EResult DeviceOperationManagerLinux::adoptForRequests(const std::string& path, int handle)
{
    if (FHandle >= 0)
    {
        LOG_OBJECT(Log::levError, "DevOp::DeviceOperationManagerLinux::adoptForRequests")
            << "Already have a handle when attempting to adopt " << path;
        return ErrorCodes::resBusy;
    }
    FPath = path;
    FHandle = handle;
    FOwnsHandle = false;
    struct stat status{};
    if (const int result = Platform::deviceIo().fstat(FHandle, status); result < 0)
    {
        FLastError = -result;
        FHandle = -1;
        return ErrorCodes::mapErrno(FLastError);
    }
    FTransport.read(FSysRoot, status);
    return ErrorCodes::resOK;
}

} // namespace DevOp
