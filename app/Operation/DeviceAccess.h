#pragma once

#include "core/ErrorCodes.h"

#include <string>

namespace Operations
{

// A device node opened for one run, unbuffered; writes are also durable on
// return (O_DSYNC), so no flush follows each write. An O_DIRECT open that is
// refused is an error: a buffered run would measure the page cache.
ErrorCodes::EResult openRunDevice(const std::string& path, bool write, int& fd);

// Closes `fd` (-1 is nothing to close); a write descriptor is synced first
// and that failure is the result.
ErrorCodes::EResult closeRunDevice(int fd, bool write);

} // namespace Operations
