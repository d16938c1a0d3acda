#pragma once

#include "devices/DeviceSection.h"
#include "devices/DeviceTypes.h"
#include "devices/Linux/LoopMapping.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class KIVDevice;

namespace Translation
{
class VariableSet;
}

namespace Operations
{

// What an operation learnt of its device when it was queued: enough to name
// the device the figures came from once it is no longer listed, and for the
// worker to tell it from another disk that came under its name since.
struct DeviceDescription
{
    std::string identifier;
    std::string node;
    Devices::EDeviceClass deviceClass = Devices::dcUnknown;
    uint32_t blockSize = 0;
    uint64_t blockCount = 0;
    // A volume's place on its disk.
    std::optional<Devices::DeviceSection> placement;
    // For a loop device or a partition of one, what its disk read then: a
    // remap keeps the disk's sequence.
    std::optional<Devices::Linux::LoopMapping> loop;
    // A disk's names, as the device layer found them.
    std::string model;
    std::string serial;
    // The device's variables as its wrapper gave them then: the texts of a
    // device that went are made from these.
    std::map<std::string, std::string> variables;

    bool known() const { return !identifier.empty(); }
    // Adds the kept variables (the first value of a name stays, as always).
    void exportVariables(Translation::VariableSet& variables) const;
};

// The description of a listed device, read from its wrapper now (no device
// I/O: everything comes from the last rescan, but for a loop device's
// mapping, read from sysfs).
DeviceDescription describeDevice(const KIVDevice& device);

} // namespace Operations
