#pragma once

#include "core/MountInfo.h"

#include <string>

namespace Files
{

// The mount point of the file system that holds the path: the longest mount
// point of the mount table that is a whole-part prefix of the real path of it
// (or of its nearest existing ancestor; a relative path starts at the current
// directory). "/" for the root, otherwise without a trailing "/"; empty for
// an empty path or when the mount table cannot be read.
std::string volumePath(const std::string& path, const std::string& mountTable = processMountTable);

} // namespace Files
