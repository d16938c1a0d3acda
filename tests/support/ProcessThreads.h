#pragma once

#include <cstdint>
#include <string>

namespace TestSupport
{

// How the kernel schedules one thread of this process, as
// /proc/self/task/<id>/stat shows it.
struct ThreadScheduling
{
    bool known = false;
    int policy = -1; // SCHED_OTHER, SCHED_BATCH, ...
    int nice = 0;
};

ThreadScheduling threadScheduling(uint32_t kernelId);

// How many threads of this process bear the name (their first 15 bytes).
int threadsNamed(const std::string& name);

// The processor time the calling thread has used, in milliseconds: a busy
// machine stretches the wall time of some work, not what it costs.
double threadCpuMilliseconds();

} // namespace TestSupport
