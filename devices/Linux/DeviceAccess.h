#pragma once

#include "core/ErrorCodes.h"

#include <functional>
#include <string>

namespace Devices::Linux
{

// A device node opened for one run, unbuffered; writes are also durable on
// return (O_DSYNC), so no flush follows each write. An O_DIRECT open that is
// refused is an error: a buffered run would measure the page cache. A
// refused open has its one log line here, with the errno of the open itself.
ErrorCodes::EResult openRunDevice(const std::string& path, bool write, int& fd);

// Whether a descriptor opened on a node refers to the device a run was
// queued for: resOK, or why not.
using NodeCheck = std::function<ErrorCodes::EResult(int fd)>;

// Unmounts every mount of the volume at `path`, then claims it with an
// exclusive open (O_EXCL, unbuffered like openRunDevice): nobody mounts or
// claims it until `fd` is closed. A user without rights loses no mount: the
// node is opened before anything is unmounted. `unmounted` tells whether
// anything was, also when the claim then failed. Busy is
// resSharingViolation, and the volume stays mounted where it is busy.
// `check` (when given) judges the first descriptor, before anything is
// unmounted, and the claim: another volume under the name loses nothing.
ErrorCodes::EResult claimVolume(const std::string& path, bool write, int& fd, bool& unmounted,
                                const NodeCheck& check = {});

// The exclusive open itself, for a device whose mounts the caller has seen
// to (a whole disk, once its volumes are unmounted and their claims closed).
// The kernel refuses it while anyone else holds the device, and for a disk
// also while anyone holds one of its partitions: a mounted file system,
// active swap, a RAID or mapper member, any other exclusive opener. Held, it
// keeps all of them off the device and its partitions until `fd` is closed.
// Busy is resSharingViolation, with the "Lock Volume" log line.
ErrorCodes::EResult claimRunDevice(const std::string& path, bool write, int& fd);

// Asks the kernel to re-read the partition table of the disk at `path`
// through a descriptor of its own, which `check` must accept first: the name
// may stand for another disk by now. 0 or -errno; -ESTALE when `check`
// refused the disk there. A refusal for being busy is tried again for up to
// two seconds.
int rereadPartitionTable(const std::string& path, const NodeCheck& check);

// Closes `fd` (-1 is nothing to close); a write descriptor is flushed first,
// through the device seam, and that failure is the result.
ErrorCodes::EResult closeRunDevice(int fd, bool write);

} // namespace Devices::Linux
