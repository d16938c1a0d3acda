#pragma once

#include <cstdint>
#include <string>

// Tests and changes to the file system by UTF-8 path. The results say only
// whether it worked; nothing is logged.
namespace Files
{

bool createDirectory(const std::string& path);
// Creates every missing directory along the path, outermost first. False as
// soon as one cannot be made (an existing file in the chain included). An
// entry that cannot even be examined (no permission) is taken as a directory.
bool createDirectories(const std::string& path);
bool removeDirectory(const std::string& path);
bool deleteFile(const std::string& path);

// Links are followed. A missing path (or one through a file) is neither file
// nor directory; a path that cannot be examined for another reason (no
// permission, a link loop, a name too long) counts as both.
bool isFile(const std::string& path);
bool isDirectory(const std::string& path);

// The size of an existing entry that is not a directory (a block device's
// size for a device node); 0 when there is none or it cannot be read.
uint64_t fileSize(const std::string& path);

} // namespace Files
