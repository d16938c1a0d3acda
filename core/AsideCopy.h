#pragma once

#include <string>

namespace Files
{

// Renames `path` to a free sibling name "<path>.damaged.N" (the lowest N not
// taken), never replacing an earlier copy, even when another process does
// the same at the same moment. The new path, or empty with errno set.
std::string moveAside(const std::string& path);

} // namespace Files
