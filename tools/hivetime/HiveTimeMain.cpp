// Times the user's settings hive (KIVAPX_REGISTRY_DIR, else where the
// program keeps it) through the registry calls: the read at the first open,
// and the write at the last close after one changed value.
//
//   kiv_hive_time load   prints "load_ms=N"
//   kiv_hive_time save   prints "load_ms=N save_ms=N"; sets the value
//                        "Software\KIVAPX bench\Runs" to a new number

#include "platform/Registry.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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
    const Clock::time_point loadStart = Clock::now();
    if (!check(Platform::regOpenKey(Platform::keyCurrentUser, "", save, root), "open"))
        return 1;
    const double loadMs = millisecondsSince(loadStart);
    if (!save)
    {
        std::printf("load_ms=%.1f\n", loadMs);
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
    const Clock::time_point saveStart = Clock::now();
    if (!check(Platform::regCloseKey(root), "last close"))
        return 1;
    std::printf("load_ms=%.1f save_ms=%.1f\n", loadMs, millisecondsSince(saveStart));
    return 0;
}
