#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Devices::Linux
{

// The kernel numbers every disk and medium it attaches (diskseq, Linux 5.15
// on): a loop number reused, a drive swapped in the same bay or a card
// changed in a reader gets a new number under the old name. An identifier
// carries it after an "@", so that a disk is known by what it is, not by the
// name it goes by.

// The instance id of a node: its sysfs device path, then "@" and the disk
// sequence when sysfs has one.
std::string instanceIdOf(const std::string& sysPath, std::optional<uint64_t> diskSequence);

// The disk sequence an identifier (or instance id) carries; none for one
// made where sysfs had no diskseq. Kernel names never hold an "@", so only
// one after the last "/" counts.
std::optional<uint64_t> diskSequenceOf(const std::string& identifier);

// Whether two device identifiers ("PD:" or "LD:" and an instance id) name
// the same disk or medium, or one a volume of the other: the same sysfs
// path, or one below the other, with the same disk sequence. What is done
// to one then touches the data of the other.
bool identifiersOverlap(const std::string& first, const std::string& second);

// The sysfs device path an identifier (or instance id) carries, without its
// "PD:" or "LD:" and its disk sequence; the empty text for one that names no
// sysfs device.
std::string sysPathOf(const std::string& identifier);

// The disk sequence of the disk an open descriptor refers to (a partition's
// is its disk's): 0 or -errno, through the device seam.
int readDiskSequence(int fd, uint64_t& sequence);

} // namespace Devices::Linux
