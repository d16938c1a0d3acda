#pragma once

#include "core/ErrorCodes.h"

#include <functional>
#include <string>
#include <vector>

namespace Devices::Linux
{

// A source node ("/dev/sdc1") to its volume name ("MAJ:MIN"), empty for none.
using NodeResolver = std::function<std::string(const std::string& source)>;

// Every mount point of the volume in a mountinfo text, bind mounts and a
// point listed twice included, deepest first so that no unmount is refused
// for a mount stacked inside another. A file system that shows an anonymous
// device number is matched by its source node.
std::vector<std::string> unmountOrder(const std::string& mountTable, const std::string& volumeName,
                                      const NodeResolver& resolver);

// The volume name of a block device node, empty when it is none.
std::string volumeNameOfNode(const std::string& source);

// Unmounts every mount of the volume open on `fd` from a fresh mount table.
// `unmounted` tells whether anything was. Never a lazy unmount: a busy
// volume stays mounted and the result says why. A mount table that cannot be
// read is resLockFailed with a log line, nothing unmounted.
ErrorCodes::EResult unmountVolume(int fd, const std::string& path, bool& unmounted);

// Whether the volume named, or any partition of it (from sysfs, known to the
// last rescan or not), is mounted now; resLockFailed with a log line when the
// mount table cannot be read, which never counts as "nothing mounted".
ErrorCodes::EResult isMountedWithPartitions(const std::string& volumeName, bool& mounted);

// The same for the node open on `fd`; a node that is no block device (an
// image file) has nothing mounted, and a failed fstat is the result, with a
// log line.
ErrorCodes::EResult isOpenNodeMountedWithPartitions(int fd, const std::string& path, bool& mounted);

} // namespace Devices::Linux
