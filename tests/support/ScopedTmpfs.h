#pragma once

#include "tests/support/TestPaths.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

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
        if (!FMounted)
            return;
        // A child of a parallel test can hold the mount for a moment (its
        // working folder, a descriptor it inherited): wait it out, then let
        // the kernel detach it when it is let go, so no run leaves it behind.
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            if (::umount2(FDir.path().c_str(), 0) == 0 || errno != EBUSY)
                return;
            ::usleep(20000);
        }
        std::fprintf(stderr, "tmpfs %s still busy: detached lazily\n", FDir.path().c_str());
        ::umount2(FDir.path().c_str(), MNT_DETACH);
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
