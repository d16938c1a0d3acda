// A command-line rescan of this machine's devices, for measuring a rescan
// against other listing tools: one full rescan (loop devices included), then
// one line per device on standard output.
//
//   kiv_rescan [-v] [COUNT]   rescans COUNT times (1 when not given), lists
//                             once; warnings and errors go to standard error,
//                             with -v the debug lines as well

#include "core/Log.h"
#include "devices/DeviceManager.h"
#include "devices/Linux/DeviceManagerImpl.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

void listPhysical(const Devices::PhysicalDevice& disk)
{
    std::printf("%s\tpath=%s\tvendor=%s\tmodel=%s\tserial=%s\tblocks=%llu*%u\tvolumes=%u\n", disk.getIdentifier(),
                disk.getUniquePath(), disk.getHardwareVendor(), disk.getHardwareModel(), disk.getHardwareSerial(),
                static_cast<unsigned long long>(disk.getBlockCount()), disk.getBlockSize(),
                disk.getLogicalDeviceCount());
}

void listLogical(const Devices::LogicalDevice& volume)
{
    std::string mountPoints;
    for (uint32_t index = 0; index < volume.getMountPointCount(); ++index)
    {
        if (index > 0)
            mountPoints += ',';
        mountPoints += volume.getMountPoint(index);
    }
    std::printf("%s\tpath=%s\tlabel=%s\tserial=%s\tblocks=%llu*%u\tfree=%llu\tmounted=%s\n", volume.getIdentifier(),
                volume.getUniquePath(), volume.getVolumeLabel(), volume.getVolumeSerial(),
                static_cast<unsigned long long>(volume.getBlockCount()), volume.getBlockSize(),
                static_cast<unsigned long long>(volume.getFreeBlockCount()), mountPoints.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    int argument = 1;
    Log::globalMinimumLevel = Log::levWarning;
    if (argument < argc && std::strcmp(argv[argument], "-v") == 0)
    {
        Log::globalMinimumLevel = Log::levDebug;
        ++argument;
    }
    const int count = argument < argc ? std::atoi(argv[argument]) : 1;
    if (count < 1 || argument + 1 < argc)
    {
        std::fprintf(stderr, "usage: kiv_rescan [-v] [COUNT]\n");
        return 2;
    }
    Devices::Linux::DeviceManagerImpl manager;
    manager.setIncludeLoopDevices(true);
    for (int round = 0; round < count; ++round)
        if (manager.rescanDevices() != ErrorCodes::resOK)
        {
            std::fprintf(stderr, "kiv_rescan: the rescan failed\n");
            return 1;
        }
    for (uint32_t index = 0; index < manager.getPhysicalDeviceCount(); ++index)
        listPhysical(*manager.getPhysicalDevice(index));
    for (uint32_t index = 0; index < manager.getLogicalDeviceCount(); ++index)
        listLogical(*manager.getLogicalDevice(index));
    return 0;
}
