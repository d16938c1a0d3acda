#include "fuzz/devices/PrivateDev.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace FuzzSupport
{

bool hideSystemDevices()
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("kiv-fuzz-dev", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "size=64k,mode=755") != 0 ||
        ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0)
    {
        std::fprintf(stderr, "cannot hide the system's devices: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace FuzzSupport
