#pragma once

#include "core/ErrorCodes.h"
#include "devices/DeviceTypes.h"
#include "platform/SysRoot.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ObjectDescriber;

namespace DevOp
{
class DeviceOperationManager;
}

namespace Devices::Linux
{

// The last step of a physical device's hardware information: the disk itself
// says who it is. An ATA disk answers IDENTIFY DEVICE (read first from the
// copy the kernel's ATA layer keeps in sysfs, then through SMART and ATA
// commands), an NVMe disk IDENTIFY CONTROLLER (through the admin command, or
// the controller's strings in sysfs when that cannot be sent). A block once
// obtained is kept, so asking again sends nothing. A blank block (one a
// bridge gives without a drive behind it) counts as no answer.
//
// One command manager, opened at the first route that needs one, serves
// every route of one identify call and is closed at its end.
class HardwareIdentification
{
public:
    static constexpr size_t ataIdentifySize = 512;
    static constexpr size_t nvmeIdentifySize = 4096;

    // `uniquePath` is the node commands are sent to, `sysPath` the disk's
    // sysfs device path ("/devices/pci.../block/sda").
    HardwareIdentification(const Platform::SysRoot& root, std::string uniquePath, std::string sysPath);
    ~HardwareIdentification();
    HardwareIdentification(const HardwareIdentification&) = delete;
    HardwareIdentification& operator=(const HardwareIdentification&) = delete;

    // Replaces the texts the descriptor gave with the drive's own when a
    // route answers: from IDENTIFY DEVICE with an empty vendor, or from
    // IDENTIFY CONTROLLER with an empty vendor and the NVMe bus type.
    // Otherwise everything stays as it was.
    void identify(std::string& vendor, std::string& model, std::string& serial, std::string& revision,
                  EBusType& busType);

    // Each fills a block of its size and returns resOK, or says why not.
    ErrorCodes::EResult getIdentifyData(uint8_t* block);
    ErrorCodes::EResult getNVMEIdentifyData(uint8_t* block);
    // The vendor miniport route has no counterpart here: resNotSupported,
    // unless an NVMe block is already kept.
    ErrorCodes::EResult getOFANVMEIdentifyData(uint8_t* block);

    // Closes the command manager of the routes asked so far.
    void releaseCommandManager();

    void describe(ObjectDescriber& d) const;

private:
    DevOp::DeviceOperationManager& commandManager();
    ErrorCodes::EResult readLibataIdentify(uint8_t* block);
    // The command routes; a block that answers is kept.
    ErrorCodes::EResult identifyThroughCommands();
    ErrorCodes::EResult readNVMeControllerStrings(uint8_t* block);
    void keepATAIdentify(const uint8_t* block);

    Platform::SysRoot FRoot;
    std::string FUniquePath;
    std::string FSysPath;
    std::string FBusToken;
    std::unique_ptr<DevOp::DeviceOperationManager> FManager;
    std::array<uint8_t, ataIdentifySize> FATAIdentify{};
    bool FHaveATAIdentify = false;
    std::array<uint8_t, nvmeIdentifySize> FNVMEIdentify{};
    bool FHaveNVMEIdentify = false;
};

// IDENTIFY data as the kernel's ATA layer shows it in ata_device/.../id: 256
// words in hexadecimal, separated by blanks and line ends. False for any
// other text.
bool parseIdentifyWords(const std::string& text, uint8_t* block);

// The ata_device names ("dev1.0", "dev2.3.0") the kernel's ATA layer may give
// the drive of a disk's sysfs path, most likely first; none for a disk that
// is not on that layer.
std::vector<std::string> libataDeviceNames(const std::string& sysPath);

// A block a bridge answers with when no drive is behind it: word 2 zero and
// no model. Real drives of older standards have word 2 zero too.
bool isBlankATAIdentify(const uint8_t* block);

} // namespace Devices::Linux
