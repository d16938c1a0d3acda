#include "app/Operation/Operation.h"

namespace Operations
{

namespace
{

// Handed in and taken back on the GUI thread while no worker runs.
DeviceFinder& deviceFinder()
{
    static DeviceFinder finder;
    return finder;
}

} // namespace

void setDeviceFinder(DeviceFinder finder)
{
    deviceFinder() = std::move(finder);
}

KIVDevice* Operation::findDevice() const
{
    return deviceFinder() ? deviceFinder()(FDeviceIdentifier) : nullptr;
}

} // namespace Operations
