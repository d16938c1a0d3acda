#pragma once

#include "platform/RegistryHive.h"
#include "platform/RegistryTypes.h"

#include "core/AtomicFile.h"

#include <chrono>
#include <optional>
#include <string>

namespace Platform
{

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
    void markChanged() { FChanged = true; }
    // Why the last load or release failed, for the user: the path and the cause.
    const std::string& problem() const { return FProblem; }

private:
    bool prepareFolder();
    ERegistryResult takeLock(std::chrono::milliseconds wait);
    ERegistryResult readFile();
    void setAsideDamaged(const std::string& reason);
    bool writeHive();

    ERegistryRoot FRootKind;
    std::string FPath;
    std::optional<Files::FileOwner> FOwner;
    mode_t FFileMode;
    mode_t FFolderMode;
    HiveKey FRoot;
    int FLockFd = -1;
    bool FWritable = true;
    bool FChanged = false;
    std::string FProblem;
};

} // namespace Platform
