#pragma once

#include <string>
#include <vector>

namespace Files
{

// Appends every non-directory entry below root to names, as paths relative to
// root, breadth first and in byte order directory by directory. Linked
// directories are not entered (a link back to an ancestor would never end),
// and they are not listed: they are not files.
void listDirectory(const std::string& root, std::vector<std::string>& names);

} // namespace Files
