#pragma once

#include <string>
#include <sys/types.h>

// Mounts that no process elsewhere holds. A process that unshares its mount
// namespace (a fuzz replay, a sandboxed child) copies every mount there is
// at that moment, and its copy keeps a file system, and with it the claim on
// its device, alive after the mount itself is gone: a test that unmounts a
// volume and then claims it would meet that copy.
namespace TestSupport
{

// The calling thread in a mount namespace of its own for the life of the
// object. Mounts made meanwhile are seen by this thread and by the threads
// and processes it starts meanwhile, by nothing else, and no process
// elsewhere can copy them: they are gone with their unmount. Threads started
// meanwhile must have ended when the object goes, for the thread to return.
class PrivateMountNamespace
{
public:
    PrivateMountNamespace();
    ~PrivateMountNamespace();
    PrivateMountNamespace(const PrivateMountNamespace&) = delete;
    PrivateMountNamespace& operator=(const PrivateMountNamespace&) = delete;

    bool entered() const { return FReason.empty(); }
    // Why the namespace could not be made.
    const std::string& reason() const { return FReason; }

private:
    int FOriginal = -1; // the namespace to return to
    int FFolder = -1;   // the working folder, which a return resets
    bool FUnshared = false;
    std::string FReason;
};

// A folder bound onto itself as a shared mount for the life of the object.
// Mounts made below it afterwards are shared too, so that a copy of them
// taken as a slave (PrivateMountNamespace, MountCopyHolder, a fuzz replay's
// namespace) receives their unmounts: the copy lets go of the file system,
// and of the claim on its device, when the mount itself goes.
class SharedMountFolder
{
public:
    explicit SharedMountFolder(const std::string& folder);
    ~SharedMountFolder();
    SharedMountFolder(const SharedMountFolder&) = delete;
    SharedMountFolder& operator=(const SharedMountFolder&) = delete;

    bool shared() const { return FReason.empty(); }
    // Why the folder could not be made a shared mount.
    const std::string& reason() const { return FReason; }

private:
    std::string FFolder;
    bool FBound = false;
    std::string FReason;
};

// A process elsewhere that copies the mounts of the namespace it was started
// in, as a process that unshares its mount namespace does, and keeps its copy
// (a slave of the mounts it copied, as every copier here takes it) for the
// life of the object. Made before the calling thread enters a
// namespace of its own, it stands for every process outside it.
class MountCopyHolder
{
public:
    MountCopyHolder();
    ~MountCopyHolder();
    MountCopyHolder(const MountCopyHolder&) = delete;
    MountCopyHolder& operator=(const MountCopyHolder&) = delete;

    // Copies the mounts as they are now; false when the copy could not be made.
    bool copyNow();
    // Whether its copy has something mounted on the folder.
    bool holds(const std::string& mountPoint) const;

private:
    pid_t FPid = -1;
    int FGo = -1;    // a byte written here makes the copy
    int FReady = -1; // a byte comes back once it is made
};

} // namespace TestSupport
