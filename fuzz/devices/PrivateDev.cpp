#include "fuzz/devices/PrivateDev.h"

#include "core/ErrnoText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

std::string makeMemoryFolder(const std::string& name)
{
    // Made before the removal is registered, so still there when it runs.
    static std::vector<std::string> made;
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / ("kiv-fuzz-" + name + ".XXXXXX")).string();
    if (error || !::mkdtemp(pattern.data()))
    {
        std::fprintf(stderr, "cannot make a folder for %s in the temporary folder\n", name.c_str());
        std::abort();
    }
    if (::mount("kiv-fuzz-scratch", pattern.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256m,mode=700") != 0)
    {
        std::fprintf(stderr, "cannot mount a memory folder on %s: %s\n", pattern.c_str(),
                     Utils::errnoMessage(errno).c_str());
        ::rmdir(pattern.c_str());
        std::abort();
    }
    // The mount lies in this process's namespace alone and goes with it; the
    // folder under it lies in TMPDIR for everyone and would stay.
    if (made.empty())
        std::atexit([] {
            for (const std::string& folder : made)
                if (::umount2(folder.c_str(), MNT_DETACH) == 0)
                    ::rmdir(folder.c_str());
        });
    made.push_back(pattern);
    return pattern;
}

} // namespace FuzzSupport
