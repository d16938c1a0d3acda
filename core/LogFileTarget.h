#pragma once

#include <string>

namespace Log
{

// Which names a log file may take. Linux lets a program delete or write a
// device node where Windows refuses: a log must never remove a user's link
// target, write text over a disk or hang on a FIFO.

// Only a regular file or a symbolic link itself (never what it points to)
// is deleted before a new log starts.
bool mayDeleteLogTarget(const std::string& path);

// Empty when the path, followed through links, is missing, a regular file or
// a character device (so /dev/null discards); else what it is ("a block
// device", "a FIFO", "a socket", "a directory", "another kind of file").
std::string refusedLogTarget(const std::string& path);

// The same rule on an open descriptor, for what the open really reached.
std::string refusedLogDescriptor(int descriptor);

} // namespace Log
