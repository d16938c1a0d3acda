#pragma once

#include <functional>
#include <string>

namespace TestSupport
{

// What the flushes of some work were made on, in call order: 'f' for a
// file, 'd' for a folder, '?' for a descriptor that could not be examined.
struct FsyncTrace
{
    // Empty when the trace ran; otherwise why it could not.
    std::string skipReason;
    bool workSucceeded = false;
    std::string calls;
};

// Runs `work` in a forked child in which every fsync is caught before it
// reaches the kernel, noted and answered as done (nothing is flushed), and
// hands back the notes. A seccomp filter cannot be lifted again, hence the
// child. Only on x86-64, where the caught call's registers are known, and
// not under ThreadSanitizer, whose signal handling keeps the changed ones.
FsyncTrace traceFsyncs(const std::function<bool()>& work);

} // namespace TestSupport
