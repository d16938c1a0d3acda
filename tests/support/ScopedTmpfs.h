#pragma once

#include "tests/support/TestPaths.h"

#include <string>
#include <sys/mount.h>

namespace TestSupport
{

// A small tmpfs mounted on a temporary folder (root only), to fill up.
class ScopedTmpfs
{
public:
    explicit ScopedTmpfs(size_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        FMounted = ::mount("tmpfs", FDir.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~ScopedTmpfs()
    {
        if (FMounted)
            ::umount2(FDir.path().c_str(), 0);
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const { return FMounted; }
    const std::string& path() const { return FDir.path(); }

private:
    TempDir FDir;
    bool FMounted = false;
};

} // namespace TestSupport
