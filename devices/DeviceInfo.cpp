#include "devices/DeviceInfo.h"

#include "core/ObjectDescriber.h"

namespace Devices
{

std::set<std::string>& DeviceInfo::pathsOf(EInterfaceClass interfaceClass)
{
    switch (interfaceClass)
    {
    case icDisk: return FDiskDIPaths;
    case icCDROM: return FCDROMDIPaths;
    case icWriteOnceDisk: return FWriteOnceDiskDIPaths;
    case icFloppy: return FFloppyDIPaths;
    default: return FVolumeDIPaths;
    }
}

const std::set<std::string>& DeviceInfo::pathsOf(EInterfaceClass interfaceClass) const
{
    return const_cast<DeviceInfo*>(this)->pathsOf(interfaceClass);
}

std::string DeviceInfo::pathToExamine() const
{
    for (const std::set<std::string>* paths :
         {&FDiskDIPaths, &FCDROMDIPaths, &FWriteOnceDiskDIPaths, &FFloppyDIPaths, &FVolumeDIPaths})
        if (!paths->empty())
            return *paths->begin();
    return {};
}

void DeviceInfo::describe(ObjectDescriber& d) const
{
    d.field("FGUID", FGUID);
    d.field("FInstanceID", FInstanceID);
    d.field("FSysPath", FSysPath);
    d.field("FPhysicalDeviceObjectName", FPhysicalDeviceObjectName);
    d.field("FEnumeratorName", FEnumeratorName);
    d.field("FClass", FClass);
    d.field("FDriverName", FDriverName);
    d.field("FDriverDate", FDriverDate);
    d.field("FProvider", FProvider);
    d.field("FDriverVersion", FDriverVersion);
    d.field("FVolumeDIPaths", FVolumeDIPaths);
    d.field("FDiskDIPaths", FDiskDIPaths);
    d.field("FCDROMDIPaths", FCDROMDIPaths);
    d.field("FWriteOnceDiskDIPaths", FWriteOnceDiskDIPaths);
    d.field("FFloppyDIPaths", FFloppyDIPaths);
    d.field("FSections", FSections);
    d.field("FParentAddress", FParentAddress);
    d.field("FParentID", FParentID);
    d.field("FVolumeName", FVolumeName);
    d.field("FUSBVendorID", FUSBVendorID);
    d.field("FUSBProductID", FUSBProductID);
}

} // namespace Devices
