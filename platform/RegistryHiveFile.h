#pragma once

#include "platform/RegistryHive.h"
#include "platform/RegistryTypes.h"

#include "core/AtomicFile.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Platform
{

// One change a holder made to its hive, kept so that it can be made again
// over the file another writer put in place meanwhile.
struct HiveChange
{
    enum EKind
    {
        hcCreateKey,   // `path` and every key on the way
        hcSetValue,    // `name` in the key at `path`
        hcDeleteValue, // `name` in the key at `path`
        hcDeleteKey,   // the sub key `name` of the key at `path`, when it has none itself
    };
    EKind kind;
    std::vector<std::string> path;
    std::string name;
    uint32_t type = regNone;
    std::string data;
};

// Makes the change in `root`, as far as it still can be: a value or key to
// delete that is gone already, or a key that another writer gave sub keys
// meanwhile, is left.
void applyHiveChange(HiveKey& root, const HiveChange& change);

// One root's hive file while handles of it are open: read under the lock,
// written back (when changed) on release.
class RegistryHiveFile
{
public:
    explicit RegistryHiveFile(ERegistryRoot root);
    ~RegistryHiveFile();
    RegistryHiveFile(const RegistryHiveFile&) = delete;
    RegistryHiveFile& operator=(const RegistryHiveFile&) = delete;

    // Takes the lock (when this process may write the hive) and reads the
    // file. A damaged file is renamed aside under the lock, or left in place
    // by a reader without it; either way the hive starts empty. A path that
    // names no regular file (a FIFO, a device, a folder) is not read, not
    // renamed and never written: the hive starts empty and stays unsaved.
    // The lock is waited for at most `wait`.
    ERegistryResult load(std::chrono::milliseconds wait);
    // Writes the hive when it changed and lets the lock go.
    ERegistryResult release();

    HiveKey& root() { return FRoot; }
    bool writable() const { return FLockFd >= 0 && FWritable; }
    // Notes a change made to root(): written on release, and made again
    // over another writer's file when that replaced the one read.
    void record(HiveChange change);
    // Why the last load or release failed, for the user: the path and the cause.
    const std::string& problem() const { return FProblem; }

private:
    bool prepareFolder();
    ERegistryResult takeLock(std::chrono::milliseconds wait);
    ERegistryResult readFile();
    void setAsideDamaged(const std::string& reason);
    // False with errno on failure; `replaced` when another writer put a new
    // file in place since it was read, and nothing was written.
    bool writeHive(bool& replaced);
    bool replacedSinceRead() const;
    void unlock();

    ERegistryRoot FRootKind;
    std::string FPath;
    std::optional<Files::FileOwner> FOwner;
    mode_t FFileMode;
    mode_t FFolderMode;
    HiveKey FRoot;
    int FLockFd = -1;
    // The lock file taken where the file system keeps no byte locks.
    std::string FHolderPath;
    bool FWritable = true;
    bool FChanged = false;
    std::vector<HiveChange> FChanges;
    // What was read: none, or the file's device, inode, size and change time.
    struct Identity
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified{};
        struct timespec changed{};
    };
    static Identity identityOf(const struct stat& info);
    bool sameIdentity(const Identity& other) const;
    Identity FRead;
    std::string FProblem;
};

} // namespace Platform
