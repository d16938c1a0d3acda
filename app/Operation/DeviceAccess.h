#pragma once

#include "core/ErrorCodes.h"

#include <string>

namespace Operations
{

// A device node opened for one run, unbuffered; writes are also durable on
// return (O_DSYNC), so no flush follows each write. An O_DIRECT open that is
// refused is an error: a buffered run would measure the page cache. `error`,
// when given, gets the errno of a refused open (0 on success), so that a
// caller's own log line names the failure and not what logging left in errno.
ErrorCodes::EResult openRunDevice(const std::string& path, bool write, int& fd, int* error = nullptr);

// Unmounts every mount of the volume at `path`, then claims it with an
// exclusive open (O_EXCL, unbuffered like openRunDevice): nobody mounts or
// claims it until `fd` is closed. A user without rights loses no mount: the
// node is opened before anything is unmounted. `unmounted` tells whether
// anything was, also when the claim then failed. Busy is
// resSharingViolation, and the volume stays mounted where it is busy.
ErrorCodes::EResult claimVolume(const std::string& path, bool write, int& fd, bool& unmounted);

// Closes `fd` (-1 is nothing to close); a write descriptor is synced first
// and that failure is the result.
ErrorCodes::EResult closeRunDevice(int fd, bool write);

} // namespace Operations
