#pragma once

#include <cstdint>

class ObjectDescriber;

namespace Devices
{

// One stretch of a disk: a volume's extent or a disk's partition, in bytes.
struct DeviceSection
{
    int32_t DiskNumber = -1; // -1 when unknown
    uint64_t Offset = 0;
    uint64_t Length = 0;

    uint64_t end() const { return Offset + Length; }
    // Same disk, and this section's extent holds the other's.
    bool contains(const DeviceSection& other) const
    {
        return DiskNumber == other.DiskNumber && Offset <= other.Offset && end() >= other.end();
    }
    bool operator==(const DeviceSection&) const = default;

    void describe(ObjectDescriber& d) const;
};

} // namespace Devices
