// Times the user's settings hive (KIVAPX_REGISTRY_DIR, else where the
// program keeps it) through the registry calls: the read at the first open,
// and the write at the last close after one changed value.
//
//   kiv_hive_time load   prints "load_ms=N load_cpu_ms=N"
//   kiv_hive_time save   prints the same and "save_ms=N save_cpu_ms=N";
//                        sets the value "Software\KIVAPX bench\Runs" to a
//                        new number
//
// The _cpu_ms figures are the process's CPU time (user and system, page
// faults included), which other work on a busy machine moves less than the
// wall-clock ones.

#include "platform/Registry.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace
{

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

bool check(Platform::ERegistryResult result, const char* what)
{
    if (result == Platform::rrOK)
        return true;
    std::fprintf(stderr, "kiv_hive_time: %s: %s\n", what, Platform::registryResultName(result));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const bool save = argc == 2 && std::strcmp(argv[1], "save") == 0;
    if (argc != 2 || (!save && std::strcmp(argv[1], "load") != 0))
    {
        std::fprintf(stderr, "usage: kiv_hive_time load|save\n");
        return 2;
    }
    Platform::RegistryKey root = nullptr;
    const double loadCpuStart = cpuMilliseconds();
    const Clock::time_point loadStart = Clock::now();
    if (!check(Platform::regOpenKey(Platform::keyCurrentUser, "", save, root), "open"))
        return 1;
    const double loadMs = millisecondsSince(loadStart);
    const double loadCpuMs = cpuMilliseconds() - loadCpuStart;
    if (!save)
    {
        std::printf("load_ms=%.1f load_cpu_ms=%.1f\n", loadMs, loadCpuMs);
        return check(Platform::regCloseKey(root), "close") ? 0 : 1;
    }
    Platform::RegistryKey key = nullptr;
    if (!check(Platform::regCreateKey(root, "Software\\KIVAPX bench", key), "create"))
        return 1;
    uint32_t runs = 0;
    uint32_t size = sizeof runs;
    (void)Platform::regQueryValue(key, "Runs", nullptr, &runs, &size);
    ++runs;
    if (!check(Platform::regSetValue(key, "Runs", Platform::regDWORD, &runs, sizeof runs), "set") ||
        !check(Platform::regCloseKey(key), "close"))
        return 1;
    const double saveCpuStart = cpuMilliseconds();
    const Clock::time_point saveStart = Clock::now();
    if (!check(Platform::regCloseKey(root), "last close"))
        return 1;
    const double saveMs = millisecondsSince(saveStart);
    std::printf("load_ms=%.1f load_cpu_ms=%.1f save_ms=%.1f save_cpu_ms=%.1f\n", loadMs, loadCpuMs, saveMs,
                cpuMilliseconds() - saveCpuStart);
    return 0;
}
