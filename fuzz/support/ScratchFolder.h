#pragma once

#include <string>

namespace FuzzSupport
{

// A fresh folder for the files a target writes on every run, in memory
// (/dev/shm) where the machine has it: a disk-backed /tmp makes file-writing
// targets wait on the disk more than they run. `name` goes into the folder's
// name. Removed with its content when the process exits normally; aborts
// when no folder can be made.
std::string makeScratchFolder(const std::string& name);

} // namespace FuzzSupport
