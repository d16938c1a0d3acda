#include "fuzz/devices/PrivateDev.h"

#include "core/ErrnoText.h"

#include <cerrno>
#include <cstdio>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace FuzzSupport
{

bool hideSystemDevices()
{
    // A slave copy: the devices hidden here never travel out, and the test
    // runs' unmounts still reach the copy, which would otherwise hold their
    // file systems for as long as it runs.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0 ||
        ::mount("kiv-fuzz-dev", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "size=64k,mode=755") != 0 ||
        ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0)
    {
        std::fprintf(stderr, "cannot hide the system's devices: %s\n", Utils::errnoMessage(errno).c_str());
        return false;
    }
    return true;
}

bool mountMemoryFolder(const std::string& folder)
{
    if (::mount("kiv-fuzz-scratch", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256m,mode=700") != 0)
    {
        std::fprintf(stderr, "cannot mount a memory folder on %s: %s\n", folder.c_str(),
                     Utils::errnoMessage(errno).c_str());
        return false;
    }
    return true;
}

} // namespace FuzzSupport
