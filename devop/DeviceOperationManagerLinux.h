#pragma once

#include "devop/AlignedBuffer.h"
#include "devop/CommandTypes.h"
#include "devop/DeviceOperationManagerImpl.h"
#include "devop/DeviceTransport.h"
#include "platform/SysRoot.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DevOp
{

class ATACommand;
class SCSICommand;

// The device operation manager on Linux: commands travel through SG_IO, the
// HDIO ATA ioctls and the NVMe admin ioctl, all made through Platform::deviceIo().
// What sysfs tells about the opened node decides whether it is a volume and
// which of those requests can reach it at all; a request that cannot is
// refused with resInvalidRequestType without being sent.
class DeviceOperationManagerLinux : public DeviceOperationManagerImpl
{
public:
    // The running machine's sysfs.
    DeviceOperationManagerLinux();
    explicit DeviceOperationManagerLinux(const Platform::SysRoot& root);
    ~DeviceOperationManagerLinux() override;

    ErrorCodes::EResult open(const std::string& path, bool wantExclusive) override;
    ErrorCodes::EResult setHandle(const std::string& path, int handle, bool exclusive, bool write, bool read,
                                  bool query) override;
    ErrorCodes::EResult performOperation(Operation& operation) override;
    // Takes a descriptor the caller opened and keeps owning for single
    // requests outside any probe (the medium's serial number of any drive,
    // optical ones included): only the transport is read, the device type
    // stays unknown.
    ErrorCodes::EResult adoptForRequests(const std::string& path, int handle);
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

    // The tests of the access probe, in the probe's order. Each sends its
    // command and says whether the device answered as the route needs.
    bool testATADirect();
    bool testATAIndirect();
    bool testAsmediaNVMEOverSCSI();
    // Asks both device positions behind a SAT bridge and sets the device number.
    bool testATAOverSCSI();
    bool testNVMEOverSCSI();
    bool testNativeNVME();
    bool testSMARTIdentify();
    bool testSMARTStatus();
    bool testSCSI();
    // IDENTIFY DEVICE through the vendor 0xCC wrapper; not part of the probe.
    bool testPseudoATAOverSCSI();

    // Which of two different devices answering behind a SAT bridge is the one
    // this node stands for, by the model, revision and serial that sysfs
    // shows for the node. Sets the device number; false when nothing decides.
    bool findDeviceNumber(const uint8_t* masterIdentify, const uint8_t* slaveIdentify);

    const DeviceTransport& getTransport() const { return FTransport; }
    int getLastError() const { return FLastError; }
    int32_t getDeviceNumber() const { return FDeviceNumber; }
    int32_t getATAMode() const { return FATAMode; }

private:
    bool tryOpen(const std::string& path, bool wantExclusive);
    bool determineDeviceType();
    bool probePhysicalDevice();
    bool applyPresetAccessMethod();
    // False, with ENOTTY as the last error, when requests of this kind cannot
    // reach the device; the debug line then starts with `lineStart`.
    bool reaches(ERoute route, const std::string& lineStart);
    // One IDENTIFY DEVICE through SAT to one device position; true when it
    // came back with data. The block is copied to `identify`.
    bool identifyOverSCSI(EATAMasterSlave position, uint8_t* identify);
    // The storage descriptor texts sysfs keeps for the node, trimmed; all
    // empty when there is none.
    void readDescriptor(std::string& vendor, std::string& model, std::string& revision, std::string& serial);
    // One SG_IO exchange; false with `error` set when the command did not
    // reach the device or did not come back.
    bool exchangeSGIO(SCSICommand& command, int& error);
    ErrorCodes::EResult sendWrappedATA(SCSICommand& wrapper, ATACommand& command, const char* routeName);
    ErrorCodes::EResult sendSMART(ATACommand& command, const char* requestName);

    Platform::SysRoot FSysRoot;
    DeviceTransport FTransport;
    bool FOwnsHandle = false;
    bool FUsesSMART = false;
    int FHandle = -1;
    int FLastError = 0; // errno of the last failed step
    std::string FPath;
    int32_t FDeviceNumber = -1; // the device behind a SAT bridge: -1 none yet, 0 master, 1 slave
    int32_t FATAMode = -1;      // -1 undecided, 0 direct, 1 buffered
};

} // namespace DevOp
