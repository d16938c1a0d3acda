#pragma once

#include "devop/AlignedBuffer.h"
#include "devop/DeviceOperationManagerImpl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DevOp
{

class ATACommand;
class SCSICommand;

// The device operation manager on Linux: commands travel through SG_IO, the
// HDIO ATA ioctls and the NVMe admin ioctl, all made through Platform::deviceIo().
class DeviceOperationManagerLinux : public DeviceOperationManagerImpl
{
public:
    DeviceOperationManagerLinux() = default;
    ~DeviceOperationManagerLinux() override;

    ErrorCodes::EResult open(const std::string& path, bool wantExclusive) override;
    ErrorCodes::EResult setHandle(const std::string& path, int handle, bool exclusive, bool write, bool read,
                                  bool query) override;
    ErrorCodes::EResult performOperation(Operation& operation) override;
    int getHandle() const override { return FHandle; }
    bool usesSMART() const override { return FUsesSMART; }
    const std::string& getPath() const override { return FPath; }
    void describe(ObjectDescriber& d) const override;

    // SCSI pass-through: SG_IO on the device node. resOK says only that the
    // kernel and the host adapter carried the command; the device's verdict
    // is in the command's sense.
    ErrorCodes::EResult performSCSICommand(SCSICommand& command);

    // ATA commands, by the route the device type gives: SAT through SCSI for
    // devices behind a SAT bridge, otherwise direct or buffered as learnt by
    // the first command.
    ErrorCodes::EResult performATACommand(ATACommand& command);
    ErrorCodes::EResult performATAOverSCSI(ATACommand& command);
    ErrorCodes::EResult performATAOverSCSI_CC(ATACommand& command);

    // Direct ATA: ATA PASS-THROUGH (16) through SG_IO with CK_COND set, for
    // disks on the kernel's ATA layer.
    ErrorCodes::EResult executeATACommandDirect(ATACommand& command);
    // Buffered ATA: HDIO_DRIVE_TASK for non-data and HDIO_DRIVE_CMD for PIO
    // data-in commands of the 28-bit form. Everything else cannot be carried
    // and is refused with resInvalidRequestType without being sent.
    ErrorCodes::EResult executeATACommandIndirect(ATACommand& command);

    // SMART requests over the buffered route. A drive that reports an error
    // fails them with resIOError.
    ErrorCodes::EResult smartEnableOperations();
    ErrorCodes::EResult smartIdentify(std::vector<uint8_t>& identify);
    ErrorCodes::EResult smartReturnStatus(bool* thresholdExceeded = nullptr);

    // NVMe IDENTIFY CONTROLLER (4096 bytes) through the admin command ioctl.
    ErrorCodes::EResult nvmeIdentifyController(AlignedBuffer& data);

    int getLastError() const { return FLastError; }
    int32_t getDeviceNumber() const { return FDeviceNumber; }
    int32_t getATAMode() const { return FATAMode; }

private:
    bool tryOpen(const std::string& path, bool wantExclusive);
    bool determineDeviceType();
    bool probePhysicalDevice();
    bool applyPresetAccessMethod();
    // One SG_IO exchange; false with `error` set when the command did not
    // reach the device or did not come back.
    bool exchangeSGIO(SCSICommand& command, int& error);
    ErrorCodes::EResult sendWrappedATA(SCSICommand& wrapper, ATACommand& command, const char* routeName);
    ErrorCodes::EResult sendSMART(ATACommand& command, const char* requestName);

    bool FOwnsHandle = false;
    bool FUsesSMART = false;
    int FHandle = -1;
    int FLastError = 0; // errno of the last failed step
    std::string FPath;
    int32_t FDeviceNumber = -1; // the device behind a SAT bridge: -1 none yet, 0 master, 1 slave
    int32_t FATAMode = -1;      // -1 undecided, 0 direct, 1 buffered
};

} // namespace DevOp
