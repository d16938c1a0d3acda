#include "devices/Linux/MediaSerial.h"

#include "core/HexText.h"
#include "core/Log.h"
#include "devop/DeviceOperationManagerLinux.h"
#include "devop/SCSICommand.h"
#include "platform/DeviceIo.h"
#include "platform/SysRoot.h"

#include <fcntl.h>

namespace Devices::Linux
{

ErrorCodes::EResult readMediaSerialNumber(const Platform::SysRoot& root, const std::string& node, std::string& serial,
                                          int* openError)
{
    serial.clear();
    if (openError)
        *openError = 0;
    const int fd = Platform::deviceIo().open(node, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
    {
        if (openError)
            *openError = -fd;
        return ErrorCodes::mapErrno(-fd);
    }
    ErrorCodes::EResult result;
    DevOp::SCSICommandReadMediaSerialNumber command;
    {
        DevOp::DeviceOperationManagerLinux manager(root);
        result = manager.adoptForRequests(node, fd);
        if (result == ErrorCodes::resOK)
            result = manager.performSCSICommand(command);
    }
    Platform::deviceIo().close(fd);
    if (result != ErrorCodes::resOK)
        return result;
    if (command.getSense().FStatus != DevOp::ssGood)
    {
        LOG_GLOBAL(Log::levDebug, "Devices::Linux::readMediaSerialNumber")
            << node << " has no media serial number: " << command.getSense().text();
        return ErrorCodes::resInvalidRequestType;
    }
    const std::vector<uint8_t> bytes = command.serialNumber();
    serial = Utils::bytesToHex(bytes.data(), bytes.size(), false);
    return ErrorCodes::resOK;
}

} // namespace Devices::Linux
