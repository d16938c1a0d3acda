#include "tests/support/DisplayAllotment.h"

#include "core/ErrnoText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{

namespace
{

const char* const heldMark = "KIVAPX_TEST_DISPLAY_HELD";

// The name of the allotted group of "displays", if CTest gave one: it names
// each group of a test's RESOURCE_GROUPS by its index.
std::string allottedDisplay(std::string& why)
{
    const char* count = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    if (count == nullptr)
        return {};
    const char* kinds = std::getenv("CTEST_RESOURCE_GROUP_0");
    const char* allotment = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (kinds == nullptr || std::string(kinds) != "displays" || allotment == nullptr)
    {
        why = "CTest allotted resources but no display (CTEST_RESOURCE_GROUP_0 is not \"displays\")";
        return {};
    }
    const std::string display = displayFromAllotment(allotment);
    if (display.empty())
        why = std::string("CTest's display allotment names no display: ") + allotment;
    return display;
}

// One lock per display for every clone and user of the machine, so it lies
// in the system's temporary folder itself, not in the run's own.
std::string lockPath(const std::string& display)
{
    std::string name;
    for (const char c : display)
        name += (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? c : '_';
    return "/tmp/.kivapx-gui-tests-display" + name + ".lock";
}

// Readable by all: another user's test program locks the same file. A file
// of another user's in a sticky folder cannot be opened with O_CREAT (the
// kernel's protected_regular), so it is opened first as it stands.
int openLockFile(const std::string& path)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int made = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (made >= 0)
        {
            ::fchmod(made, 0644);
            return made;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

std::string displayFromAllotment(const std::string& allotment)
{
    const std::string key = "id:";
    if (allotment.compare(0, key.size(), key) != 0)
        return {};
    const std::string id = allotment.substr(key.size(), allotment.find(',') - key.size());
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return ":" + id;
}

DisplayAllotment::DisplayAllotment()
{
    const std::string allotted = allottedDisplay(FWhy);
    if (!FWhy.empty())
        return;
    if (!allotted.empty())
    {
        ::setenv("DISPLAY", allotted.c_str(), 1);
        // A child given a display of its own (a test's private server) must
        // keep it: the allotment was this program's, once.
        for (const char* name : {"CTEST_RESOURCE_GROUP_COUNT", "CTEST_RESOURCE_GROUP_0", "CTEST_RESOURCE_GROUP_0_DISPLAYS"})
            ::unsetenv(name);
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        return;
    // A test program this one starts anew (a death test, a suite run in a
    // child) works on the display its parent holds.
    const char* held = std::getenv(heldMark);
    if (held != nullptr && std::string(held) == display)
        return;
    const std::string path = lockPath(display);
    FLock = openLockFile(path);
    if (FLock < 0)
    {
        FWhy = "open " + path + ": " + Utils::errnoMessage(errno);
        return;
    }
    if (::flock(FLock, LOCK_EX | LOCK_NB) != 0)
    {
        std::fprintf(stderr, "display %s is in use by another GUI test program: waiting for it\n", display);
        while (::flock(FLock, LOCK_EX) != 0)
            if (errno != EINTR)
            {
                FWhy = "lock " + path + ": " + Utils::errnoMessage(errno);
                return;
            }
    }
    ::setenv(heldMark, display, 1);
}

DisplayAllotment::~DisplayAllotment()
{
    if (FLock >= 0)
        ::close(FLock);
}

} // namespace TestSupport
