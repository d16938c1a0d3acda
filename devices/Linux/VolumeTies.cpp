#include "devices/Linux/VolumeTies.h"

#include "core/Log.h"

namespace Devices::Linux
{

namespace
{

std::vector<std::string> valuesOf(const std::multimap<std::string, std::string>& links, const std::string& key)
{
    std::vector<std::string> values;
    const auto [begin, end] = links.equal_range(key);
    for (auto link = begin; link != end; ++link)
        values.push_back(link->second);
    return values;
}

void addLink(VolumeTies& ties, const std::string& disk, const std::string& volume)
{
    ties.FDiskToVolume.emplace(disk, volume);
    ties.FVolumeToDisk.emplace(volume, disk);
}

// A section of an unknown disk (-1) matches nothing.
void tieDisk(VolumeTies& ties, const std::string& disk, const DeviceInfo& info, const DeviceInfoMap& volumes)
{
    const std::vector<DeviceSection> sections = withoutContainers(info.FSections);
    for (const auto& [volume, volumeInfo] : volumes)
        for (const DeviceSection& outer : sections)
            for (const DeviceSection& inner : volumeInfo.FSections)
                if (outer.DiskNumber != -1 && outer.contains(inner))
                    addLink(ties, disk, volume);
}

// An optical, write-once or floppy drive is its own volume: the volume node
// with the drive's volume name.
void tieDrive(VolumeTies& ties, const std::string& disk, const DeviceInfo& info, const DeviceInfoMap& volumes,
              const std::set<std::string>& drivePaths, const char* countMessage)
{
    if (drivePaths.size() != 1)
    {
        LOG_GLOBAL(Log::levError, "Devices::Linux::tieVolumesToDisks") << countMessage << Log::Key("PDI") << info;
        ties.FDroppedDisks.insert(disk);
        return;
    }
    if (!info.FVolumeName.empty())
        for (const auto& [volume, volumeInfo] : volumes)
            if (volumeInfo.FVolumeDIPaths.size() == 1 && volumeInfo.FVolumeName == info.FVolumeName)
            {
                addLink(ties, disk, volume);
                return;
            }
    LOG_GLOBAL(Log::levError, "Devices::Linux::tieVolumesToDisks")
        << "Could not find volume for " << Log::Key("PDI") << info;
    ties.FDroppedDisks.insert(disk);
}

} // namespace

std::vector<std::string> VolumeTies::volumesOf(const std::string& disk) const
{
    return valuesOf(FDiskToVolume, disk);
}

std::vector<std::string> VolumeTies::disksOf(const std::string& volume) const
{
    return valuesOf(FVolumeToDisk, volume);
}

std::vector<DeviceSection> withoutContainers(std::vector<DeviceSection> sections)
{
    size_t index = 0;
    while (index < sections.size())
    {
        bool containsLater = false;
        for (size_t later = index + 1; later < sections.size() && !containsLater; ++later)
            containsLater = sections[index].contains(sections[later]);
        if (containsLater)
            sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(index));
        else
            ++index;
    }
    return sections;
}

VolumeTies tieVolumesToDisks(const DeviceInfoMap& disks, const DeviceInfoMap& volumes)
{
    VolumeTies ties;
    for (const auto& [disk, info] : disks)
    {
        switch (info.FGUID)
        {
        case icDisk: tieDisk(ties, disk, info, volumes); break;
        case icCDROM:
            tieDrive(ties, disk, info, volumes, info.FCDROMDIPaths, "Unhandled number of CDROMDIPaths: ");
            break;
        case icWriteOnceDisk:
            tieDrive(ties, disk, info, volumes, info.FWriteOnceDiskDIPaths,
                     "Unhandled number of WriteOnceDiskDIPaths ");
            break;
        case icFloppy:
            tieDrive(ties, disk, info, volumes, info.FFloppyDIPaths, "Unhandled number of FloppyDIPaths ");
            break;
        default: ties.FDroppedDisks.insert(disk); break;
        }
    }
    return ties;
}

} // namespace Devices::Linux
