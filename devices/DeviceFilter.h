#pragma once

namespace Devices
{

// Optional hook consulted during a rescan; the system itself never sets one.
class DeviceFilter
{
public:
    virtual ~DeviceFilter() = default;
    // The bare instance id, without the "PD:" prefix.
    virtual bool includePhysical(const char* instanceId) = 0;
    // The logical identifier, with its "LD:" prefix.
    virtual bool includeLogical(const char* identifier) = 0;
    virtual bool includeFloppies() = 0;
    virtual bool includeOpticalDrives() = 0;
};

} // namespace Devices
