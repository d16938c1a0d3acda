#pragma once

#include <string>

namespace Files
{

// Renames `path` to a free sibling name "<path>.damaged.N" (the lowest N not
// taken), never replacing an earlier copy, even when another process does
// the same at the same moment. The new path, or empty with errno set.
std::string moveAside(const std::string& path);

// A damaged file of the user's that the program would otherwise write over,
// as the lines that tell of it name it.
struct DamagedFile
{
    const char* function; // the log line's
    std::string what;     // "the settings hive"
    std::string path;
    std::string reason;   // why it cannot be used, for the user
};

// Renames a damaged file aside (moveAside), so that what is written in its
// place later loses nothing, and tells it in one error line on the log and
// on standard error: "<what> <path> is damaged (<reason>); kept as <aside>,
// <then>". When it cannot be renamed the line says so and why, then
// `otherwise`, and the result is empty with errno set: the caller must not
// write over it then.
std::string setAsideDamaged(const DamagedFile& file, const std::string& then, const std::string& otherwise);

} // namespace Files
