#pragma once

#include "devices/DeviceInfo.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Devices::Linux
{

// Node records of one rescan by identifier ("PD:..." or "LD:..."), in byte
// order of the identifiers.
using DeviceInfoMap = std::map<std::string, DeviceInfo>;

// Which volumes lie on which disks and drives. Every matching pair of
// sections adds a link, so a volume with two extents on one disk is linked
// to it twice; links of one identifier keep the order they were found in.
struct VolumeTies
{
    std::multimap<std::string, std::string> FDiskToVolume;
    std::multimap<std::string, std::string> FVolumeToDisk;
    // Drives that are not listed: an optical, write-once or floppy drive
    // without exactly one volume of its own, or a record of no known class.
    std::set<std::string> FDroppedDisks;

    std::vector<std::string> volumesOf(const std::string& disk) const;
    std::vector<std::string> disksOf(const std::string& volume) const;
};

// The sections of a disk without those that contain a later section of the
// same disk: the containers of extended partitions, and the first of two
// equal sections.
std::vector<DeviceSection> withoutContainers(std::vector<DeviceSection> sections);

// Ties every volume to the disks it lies on and every drive to its volume:
// - a disk to each volume with a section inside one of its own (after
//   withoutContainers), the disk kept whether or not anything matched; a
//   section of an unknown disk (-1) matches nothing;
// - an optical, write-once or floppy drive with exactly one node path of its
//   class to the first volume, in key order, with exactly one volume path and
//   the drive's volume name ("MAJ:MIN"); without one the drive is dropped
//   with an error line.
VolumeTies tieVolumesToDisks(const DeviceInfoMap& disks, const DeviceInfoMap& volumes);

} // namespace Devices::Linux
