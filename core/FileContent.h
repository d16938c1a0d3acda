#pragma once

#include "core/ErrorCodes.h"
#include "core/InputLimits.h"
#include "core/RegularFile.h"

#include <cstdint>
#include <string>

namespace Files
{

// The whole content of a regular file of at most `maxBytes`, opened and
// judged as openRegularFile does (no log line); false with errno set
// otherwise: EISDIR for a folder, EINVAL for anything else that is no regular
// file (a FIFO, a device, a socket), EFBIG for a larger file, else the open's
// or the read's errno.
bool readFileContent(const std::string& path, std::string& content, uint64_t maxBytes = maxContentBytes);

// The same through openRegularFile with its rule, caller and log line; a
// refusal or a failed read leaves its words (naming the path) in `problem`.
ErrorCodes::EResult readRegularFile(const std::string& path, const RegularFileRule& rule, const char* caller,
                                    std::string& content, std::string* problem = nullptr);

// The whole of a descriptor that is already open, from its start, but no
// more than `maxBytes`: a file that grew beyond them since it was judged
// fails with EFBIG, and an endless source ends there.
bool readDescriptorContent(int fd, std::string& content, uint64_t maxBytes = maxContentBytes);
// The same, but reading ends with the first `last` byte, which ends the
// content: a file that is refused at such a byte is never read whole.
bool readDescriptorContentThrough(int fd, std::string& content, uint64_t maxBytes, char last);

} // namespace Files
