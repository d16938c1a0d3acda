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

// Closes `fd` (-1 is nothing to close); a write descriptor is synced first
// and that failure is the result.
ErrorCodes::EResult closeRunDevice(int fd, bool write);

} // namespace Operations
