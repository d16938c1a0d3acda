#include "tests/support/PrivateMounts.h"

#include "core/ErrnoText.h"
#include "core/MountInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{

namespace
{

std::string failure(const char* call)
{
    return std::string(call) + ": " + Utils::errnoText(errno);
}

} // namespace

PrivateMountNamespace::PrivateMountNamespace()
{
    FOriginal = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    FFolder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (FOriginal < 0 || FFolder < 0)
    {
        FReason = failure("open");
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0)
    {
        FReason = failure("unshare");
        return;
    }
    FUnshared = true;
    // Mounts made here never travel out; where the machine's mounts are
    // shared, its unmounts still reach the copies made here.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0)
        FReason = failure("mount --make-rslave /");
}

PrivateMountNamespace::~PrivateMountNamespace()
{
    if (FUnshared)
    {
        // Entering a namespace puts the working folder at its root.
        if (::setns(FOriginal, CLONE_NEWNS) != 0)
            ADD_FAILURE() << "the thread stays in its own mount namespace (a thread it started still runs?): "
                          << failure("setns");
        else if (::fchdir(FFolder) != 0)
            ADD_FAILURE() << failure("fchdir");
    }
    for (const int fd : {FOriginal, FFolder})
        if (fd >= 0)
            ::close(fd);
}

SharedMountFolder::SharedMountFolder(const std::string& folder) : FFolder(folder)
{
    if (::mount(FFolder.c_str(), FFolder.c_str(), nullptr, MS_BIND, nullptr) != 0)
    {
        FReason = failure("mount --bind");
        return;
    }
    FBound = true;
    // A bind of a folder on a shared mount joins that mount's peers, and
    // whatever is mounted below it would be mounted below them as well; made
    // private first, it is shared in a group of its own.
    if (::mount(nullptr, FFolder.c_str(), nullptr, MS_PRIVATE, nullptr) != 0)
        FReason = failure("mount --make-private");
    else if (::mount(nullptr, FFolder.c_str(), nullptr, MS_SHARED, nullptr) != 0)
        FReason = failure("mount --make-shared");
}

SharedMountFolder::~SharedMountFolder()
{
    // Detached, not unmounted: a loop device the test let go of can keep its
    // image below the folder open a while longer (a prober still has the
    // device open), and the bind goes when that file is closed.
    if (FBound && ::umount2(FFolder.c_str(), MNT_DETACH) != 0)
        ADD_FAILURE() << "the shared bind of " << FFolder << " stays: " << failure("umount");
}

MountCopyHolder::MountCopyHolder()
{
    int go[2];
    int ready[2];
    if (::pipe2(go, O_CLOEXEC) != 0)
        return;
    if (::pipe2(ready, O_CLOEXEC) != 0)
    {
        ::close(go[0]);
        ::close(go[1]);
        return;
    }
    FPid = ::fork();
    if (FPid == 0)
    {
        // Only system calls from here: the test program may run threads.
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0 || ::write(ready[1], &byte, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(go[0]);
    ::close(ready[1]);
    FGo = go[1];
    FReady = ready[0];
}

MountCopyHolder::~MountCopyHolder()
{
    if (FPid > 0)
    {
        ::kill(FPid, SIGKILL);
        int status = 0;
        while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    for (const int fd : {FGo, FReady})
        if (fd >= 0)
            ::close(fd);
}

bool MountCopyHolder::copyNow()
{
    char byte = 'c';
    return FPid > 0 && ::write(FGo, &byte, 1) == 1 && ::read(FReady, &byte, 1) == 1;
}

bool MountCopyHolder::holds(const std::string& mountPoint) const
{
    std::error_code ignored;
    const std::string path = std::filesystem::weakly_canonical(mountPoint, ignored).string();
    std::ifstream table("/proc/" + std::to_string(FPid) + "/mountinfo");
    for (std::string line; std::getline(table, line);)
    {
        Files::MountEntry entry;
        if (Files::parseMountLine(line, entry) && entry.FMountPoint == path)
            return true;
    }
    return false;
}

} // namespace TestSupport
