#pragma once

#include <string>

namespace FuzzSupport
{

// Gives the process a mount namespace of its own with an empty /dev (only
// /dev/null in it), so that a link a fuzzer wrote, followed by a reader that
// does not keep to its tree, can reach no real device. False, with a line
// on standard error, when the process may not do that (it needs root).
bool hideSystemDevices();

// Once the process has its own mounts: a fresh folder in TMPDIR, `name` in
// its name, with a memory file system on it that only this process sees (a
// disk-backed /tmp is slow to write files to on every run). Unmounted and
// removed when the process exits normally, as libFuzzer's runs and the
// replays end; aborts, with a line on standard error, when it cannot be made.
std::string makeMemoryFolder(const std::string& name);

} // namespace FuzzSupport
