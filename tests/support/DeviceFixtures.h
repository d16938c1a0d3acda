#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{

// A file below the fixtures folder, whole. Throws when it cannot be read.
std::vector<uint8_t> readFixtureBytes(const std::string& relativePath);

// A ".hex" fixture: ASCII hex with "#" comments, one- or two-digit tokens
// separated by blanks or commas. Throws on anything else.
std::vector<uint8_t> parseHexText(const std::string& text);
std::vector<uint8_t> readHexFixture(const std::string& relativePath);
// The standard INQUIRY data a SCSI disk returned, from scsi/: what the
// simulated SCSI devices and bridges answer unless a test needs other data.
std::vector<uint8_t> standardInquiry();
// A copy of INQUIRY data with another vendor (8 characters, blank-padded).
std::vector<uint8_t> withVendor(std::vector<uint8_t> inquiry, const char* vendor);

// Unpacks a tar.xz below the fixtures folder into `folder`. Throws on failure.
void unpackFixtureArchive(const std::string& relativePath, const std::string& folder);

// A saved ATA drive from ata-smart-blobs/: records of a 4-byte tag, a 4-byte
// big-endian length and the payload. Missing records stay empty.
struct AtaSmartBlob
{
    std::string fileName;
    std::vector<uint8_t> identify;        // "IDFY", 512 bytes
    std::vector<uint8_t> smartStatus;     // "SMST", 4 bytes, 1 = SMART OK
    std::vector<uint8_t> smartData;       // "SMDT"
    std::vector<uint8_t> smartThresholds; // "SMTH"
};
AtaSmartBlob readAtaSmartBlob(const std::string& fileName);
// The text form the kernel's ATA layer gives IDENTIFY data in
// ata_device/.../id: 256 hexadecimal words, eight to a line.
std::string identifyWordsText(const std::vector<uint8_t>& block);
// Every file name in ata-smart-blobs/, sorted.
std::vector<std::string> ataSmartBlobNames();

// An NVMe controller as the sysfs snapshot in nvme-sysfs/ shows it: the
// identify fields exactly as the controller gave them (blank-padded).
struct NvmeController
{
    std::string name; // "nvme0"
    std::string model;
    std::string serial;
    std::string firmware;
    std::string subsystemNqn;
    uint16_t controllerId = 0;
    uint16_t pciVendor = 0;
};
// Unpacks the snapshot into a temporary folder and reads its controllers,
// sorted by name.
std::vector<NvmeController> readNvmeControllers();
// The 4096-byte IDENTIFY CONTROLLER data such a controller returns: vendor,
// serial, model, firmware revision, controller id and subsystem NQN at their
// places, the rest zero.
std::vector<uint8_t> nvmeIdentifyControllerData(const NvmeController& controller);

} // namespace TestSupport
