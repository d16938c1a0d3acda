#pragma once

#include <linux/filter.h>
#include <vector>

namespace TestSupport
{

// Puts a seccomp filter on this thread and everything it starts later (it
// cannot be lifted again: only for a child). `rules` run with the system
// call's number loaded and end in a SECCOMP_RET_ action; calls of any other
// architecture than x86-64 are let through before them. False when the
// system refused the filter.
bool installSyscallFilter(const std::vector<sock_filter>& rules);

} // namespace TestSupport
