#include "platform/RegistryHiveFile.h"

#include "platform/OwnerHandOver.h"
#include "platform/Registry.h"

#include "core/AsideCopy.h"
#include "core/CreatedLockFile.h"
#include "core/ErrnoText.h"
#include "core/FairFileLock.h"
#include "core/FileContent.h"
#include "core/InputLimits.h"
#include "core/RegularFile.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/UserNotice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform
{

namespace
{

// Errors that say this process may not write here: it then reads without the lock.
bool meansReadOnly(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

std::optional<Files::FileOwner> ownerFor(ERegistryRoot root, const std::string& hivePath)
{
    // The machine hive stays root's; the user's goes to the user who ran us
    // when it lies in that user's own home (sudo without -E keeps root's).
    if (root != rtCurrentUser)
        return std::nullopt;
    return handOverOwner(hivePath, registryUserHome());
}

// Every load of the hive meets it again: the user hears of it once per folder.
void tellNoByteLocksOnce(const std::string& folder, int error)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!told.insert(folder).second)
            return;
    }
    Log::logAndTellUser(Log::levWarning, "Platform::RegistryHiveFile::takeLock",
                        "the settings folder " + folder + " keeps no file locks (" + Utils::errnoText(error) +
                            "): copies of the program running at once take turns on the settings there "
                            "through a lock file that names its holder");
}

// A writer that keeps no byte locks may put its file in place between this
// hold's read and its write so often in a row only on a machine gone wrong.
constexpr int maxMergeRounds = 100;

HiveKey* keyAt(HiveKey& root, const std::vector<std::string>& path, bool create)
{
    HiveKey* key = &root;
    for (const std::string& name : path)
    {
        HiveKey* next = key->findKey(name);
        if (!next && create)
        {
            key->keys.push_back(std::make_unique<HiveKey>(name));
            next = key->keys.back().get();
        }
        if (!next)
            return nullptr;
        key = next;
    }
    return key;
}

// What stands at the hive's path when it is no regular file, for the
// user: a link is named as one (a link to a regular file would be replaced
// by the rename, one to anything else read from or written through);
// empty for a regular file or none.
std::string oddEntryProblem(const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return std::string();
    if (!S_ISLNK(info.st_mode))
        return path + " is a " + Files::fileKindName(Files::fileKindOf(info.st_mode)) + ", not a regular file";
    struct stat target{};
    if (::stat(path.c_str(), &target) != 0)
        return path + " is a symbolic link to nothing, not a regular file";
    if (S_ISREG(target.st_mode))
        return path + " is a symbolic link, not a regular file";
    return path + " is a symbolic link to a " + Files::fileKindName(Files::fileKindOf(target.st_mode)) +
           ", not a regular file";
}

} // namespace

void applyHiveChange(HiveKey& root, const HiveChange& change)
{
    HiveKey* key = keyAt(root, change.path, change.kind == HiveChange::hcCreateKey);
    if (!key)
        return;
    switch (change.kind)
    {
    case HiveChange::hcCreateKey: break;
    case HiveChange::hcSetValue:
        if (HiveValue* value = key->findValue(change.name))
        {
            value->type = change.type;
            value->data = change.data;
        }
        else
            key->values.push_back(HiveValue{change.name, change.type, change.data});
        break;
    case HiveChange::hcDeleteValue:
        key->values.erase(std::remove_if(key->values.begin(), key->values.end(),
                                         [&](const HiveValue& value) { return sameName(value.name, change.name); }),
                          key->values.end());
        break;
    case HiveChange::hcDeleteKey:
        key->keys.erase(std::remove_if(key->keys.begin(), key->keys.end(),
                                       [&](const std::unique_ptr<HiveKey>& sub) {
                                           return sameName(sub->name, change.name) && sub->keys.empty();
                                       }),
                        key->keys.end());
        break;
    }
}

RegistryHiveFile::RegistryHiveFile(ERegistryRoot root)
    : FRootKind(root),
      FPath(registryHivePath(root)),
      FOwner(ownerFor(root, FPath)),
      FFileMode(root == rtCurrentUser ? 0600 : 0644),
      FFolderMode(root == rtCurrentUser ? 0700 : 0755)
{
}

RegistryHiveFile::~RegistryHiveFile()
{
    unlock();
}

void RegistryHiveFile::unlock()
{
    if (!FHolderPath.empty())
        Files::dropCreatedLock(FHolderPath);
    FHolderPath.clear();
    if (FLockFd >= 0)
        ::close(FLockFd);
    FLockFd = -1;
}

// Makes every missing folder up to the hive's, each with the folder mode,
// handed to the user we act for; false with errno when one cannot be made.
bool RegistryHiveFile::prepareFolder()
{
    const std::string folder = Files::dirName(FPath);
    std::vector<std::string> missing;
    for (std::string path = folder; !path.empty() && path != "/"; path = Files::dirName(path))
    {
        struct stat info{};
        if (::stat(path.c_str(), &info) == 0)
            break;
        if (errno != ENOENT)
            return false;
        missing.push_back(path);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    {
        if (::mkdir(it->c_str(), FFolderMode) != 0 && errno != EEXIST)
            return false;
        // The umask must not widen or narrow what the hive's folder gets.
        if (::chmod(it->c_str(), FFolderMode) != 0)
            return false;
        if (FOwner && ::chown(it->c_str(), FOwner->uid, FOwner->gid) != 0)
            return false;
    }
    return true;
}

ERegistryResult RegistryHiveFile::takeLock(std::chrono::milliseconds wait)
{
    const std::string lockPath = FPath + ".lock";
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, FFileMode);
    if (fd < 0 && errno == ENOENT)
    {
        if (!prepareFolder())
        {
            const int error = errno;
            if (meansReadOnly(error))
            {
                FWritable = false;
                return rrOK;
            }
            FProblem = "cannot create the folder of " + FPath + ": " + Utils::errnoText(error);
            LOG_GLOBAL(Log::levError, "Platform::RegistryHiveFile::takeLock") << FProblem;
            return rrAccessDenied;
        }
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, FFileMode);
    }
    if (fd < 0)
    {
        const int error = errno;
        if (meansReadOnly(error))
        {
            FWritable = false;
            return rrOK;
        }
        FProblem = "cannot open " + lockPath + ": " + Utils::errnoText(error);
        LOG_GLOBAL(Log::levError, "Platform::RegistryHiveFile::takeLock") << FProblem;
        return rrAccessDenied;
    }
    if (FOwner)
        (void)::fchown(fd, FOwner->uid, FOwner->gid); // best effort: the lock works either way

    Files::EFairLockHindrance hindrance = Files::flhNone;
    const int error = Files::lockFairly(fd, wait, hindrance);
    if (error != 0 && Files::meansNoByteLocks(error))
    {
        // Copies are then kept apart by a lock file that names its holder;
        // the check of the hive's identity before the rename stays behind it.
        tellNoByteLocksOnce(Files::dirName(FPath), error);
        const std::string holderPath = FPath + ".holder";
        const int taken = Files::takeCreatedLock(holderPath, FFileMode, wait);
        if (taken != 0)
        {
            FProblem = "cannot lock " + holderPath + ": " +
                       (taken == EWOULDBLOCK ? "another process held it for " + std::to_string(registryLockWaitMs) + " ms"
                                             : Utils::errnoText(taken));
            LOG_GLOBAL(Log::levError, "Platform::RegistryHiveFile::takeLock") << FProblem;
            ::close(fd);
            return rrBusy;
        }
        FHolderPath = holderPath;
        if (FOwner)
            (void)::chown(holderPath.c_str(), FOwner->uid, FOwner->gid); // so that the user's copies can read who holds it
        FLockFd = fd;
        return rrOK;
    }
    if (error != 0)
    {
        // The call's whole wait, also when part of it went waiting for another thread's load.
        const std::string waited = std::to_string(registryLockWaitMs) + " ms";
        FProblem = "cannot lock " + lockPath;
        if (hindrance == Files::flhLock)
            FProblem += ": another process held it for " + waited;
        else if (hindrance == Files::flhTurnAndLock)
            FProblem += ": another waiter kept its turn for " + waited + " and the lock was held at the end";
        else
            FProblem += ": " + Utils::errnoText(error);
        LOG_GLOBAL(Log::levError, "Platform::RegistryHiveFile::takeLock") << FProblem;
        ::close(fd);
        return rrBusy;
    }
    FLockFd = fd;
    return rrOK;
}

void RegistryHiveFile::setAsideDamaged(const std::string& reason)
{
    if (!writable())
    {
        Log::logAndTellUser(Log::levError, "Platform::RegistryHiveFile::load",
                            "the settings hive " + FPath + " is damaged (" + reason +
                                "); reading it as empty and leaving the file as it is");
        return;
    }
    // Writing over it would lose it: without its copy aside this process only reads the hive.
    if (Files::setAsideDamaged({"Platform::RegistryHiveFile::load", "the settings hive", FPath, reason},
                               "starting empty", "reading it as empty, not writing it")
            .empty())
        FWritable = false;
}

ERegistryResult RegistryHiveFile::readFile()
{
    Files::RegularFileRule rule;
    rule.maxBytes = Files::maxHiveBytes;
    rule.missingIsFine = true;
    Files::RegularFile file;
    std::string odd = oddEntryProblem(FPath);
    const ErrorCodes::EResult opened =
        odd.empty() ? Files::openRegularFile(FPath, rule, nullptr, file) : ErrorCodes::resInvalidParameter;
    if (opened == ErrorCodes::resInvalidParameter)
    {
        // A FIFO would hold every start, a device feed it without end, and a
        // rename or a write would put a file where the user put something
        // else: the path is left as it is and nothing is saved.
        FProblem = "the settings hive " + (odd.empty() ? file.problem() : odd);
        Log::logAndTellUser(Log::levWarning, "Platform::RegistryHiveFile::load",
                            FProblem + "; starting with empty settings and not saving them");
        FWritable = false;
        return rrOK;
    }
    // No hive of ours grows that large: kept aside whole like any other damage.
    const std::string tooLarge = "more than " + std::to_string(rule.maxBytes) + " bytes";
    if (opened == ErrorCodes::resOutOfSpace)
    {
        setAsideDamaged(tooLarge);
        return rrOK;
    }
    if (opened != ErrorCodes::resOK)
    {
        FProblem = "cannot read the settings hive: " + file.problem();
        Log::logAndTellUser(Log::levError, "Platform::RegistryHiveFile::load", FProblem);
        return rrAccessDenied;
    }
    FRead = Identity();
    if (!file.isOpen())
        return rrOK; // none yet
    struct stat info{};
    if (::fstat(file.descriptor(), &info) == 0)
        FRead = identityOf(info);
    std::string content;
    if (!Files::readDescriptorContent(file.descriptor(), content, rule.maxBytes))
    {
        const int error = errno;
        if (error == EFBIG)
        {
            setAsideDamaged(tooLarge);
            return rrOK;
        }
        FProblem = "cannot read the settings hive " + FPath + ": " + Utils::errnoText(error);
        Log::logAndTellUser(Log::levError, "Platform::RegistryHiveFile::load", FProblem);
        return rrAccessDenied;
    }
    std::string reason;
    if (!decodeOwnedHive(std::move(content), FRoot, reason))
        setAsideDamaged(reason);
    return rrOK;
}

RegistryHiveFile::Identity RegistryHiveFile::identityOf(const struct stat& info)
{
    Identity identity;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    identity.changed = info.st_ctim;
    return identity;
}

bool RegistryHiveFile::sameIdentity(const Identity& other) const
{
    if (FRead.exists != other.exists)
        return false;
    return !FRead.exists ||
           (FRead.device == other.device && FRead.inode == other.inode && FRead.size == other.size &&
            FRead.modified.tv_sec == other.modified.tv_sec && FRead.modified.tv_nsec == other.modified.tv_nsec &&
            FRead.changed.tv_sec == other.changed.tv_sec && FRead.changed.tv_nsec == other.changed.tv_nsec);
}

// Whether the file at the path is no longer the one read. Under the lock
// nobody replaces it; a writer on a file system without byte locks may.
bool RegistryHiveFile::replacedSinceRead() const
{
    struct stat info{};
    if (::stat(FPath.c_str(), &info) != 0)
        return !sameIdentity(Identity());
    return !sameIdentity(identityOf(info));
}

// Streams the hive into a temporary put over the file when whole, so that a
// large hive is never held a second time as one text.
bool RegistryHiveFile::writeHive(bool& replaced)
{
    replaced = false;
    Files::AtomicFileWriter writer(FPath);
    if (!writer.open(FFileMode, FOwner))
        return false;
    const bool written = encodeHive(FRoot, [&writer](std::string_view piece) {
        return writer.append(piece.data(), piece.size());
    });
    if (!written)
    {
        const int error = errno;
        writer.abandon();
        errno = error;
        return false;
    }
    // Looked at as late as can be: the temporary is whole, only the rename is left.
    if (std::string odd = oddEntryProblem(FPath); !odd.empty())
    {
        // The rename would put the file where the user put something else.
        writer.abandon();
        FProblem = "cannot write the settings hive: " + odd + "; nothing is written there";
        LOG_GLOBAL(Log::levError, "Platform::RegistryHiveFile::release") << FProblem;
        errno = EEXIST;
        return false;
    }
    if (replacedSinceRead())
    {
        replaced = true;
        writer.abandon();
        return true;
    }
    return writer.commit();
}

void RegistryHiveFile::record(HiveChange change)
{
    FChanges.push_back(std::move(change));
    FChanged = true;
}

ERegistryResult RegistryHiveFile::load(std::chrono::milliseconds wait)
{
    FProblem.clear();
    const ERegistryResult locked = takeLock(wait);
    if (locked != rrOK)
        return locked;
    const ERegistryResult read = readFile();
    if (read != rrOK)
    {
        unlock();
        return read;
    }
    if (writable())
        Files::removeAtomicTemporaries(FPath);
    return rrOK;
}

ERegistryResult RegistryHiveFile::release()
{
    FProblem.clear();
    ERegistryResult result = rrOK;
    for (int round = 1; FChanged && writable(); ++round)
    {
        bool replaced = false;
        const bool written = writeHive(replaced);
        if (written && !replaced)
            break;
        if (written && round < maxMergeRounds)
        {
            // Another writer's file came in meanwhile: this hold's changes go over it.
            FRoot.keys.clear();
            FRoot.values.clear();
            result = readFile();
            if (result != rrOK)
                break;
            for (const HiveChange& change : FChanges)
                applyHiveChange(FRoot, change);
            continue;
        }
        if (FProblem.empty())
        {
            FProblem = "cannot write the settings hive " + FPath + ": " +
                       (written ? std::string("other writers kept replacing it") : Utils::errnoText(errno)) +
                       "; the file keeps its earlier content";
            LOG_GLOBAL(Log::levError, "Platform::RegistryHiveFile::release") << FProblem;
        }
        result = rrWriteFailed;
        break;
    }
    // A re-read that met no regular file at the path left changes unsaved.
    if (FChanged && !writable() && result == rrOK)
    {
        const std::string odd = oddEntryProblem(FPath);
        FProblem = "cannot write the settings hive: " + (odd.empty() ? FPath : odd) + "; nothing is written there";
        LOG_GLOBAL(Log::levError, "Platform::RegistryHiveFile::release") << FProblem;
        result = rrWriteFailed;
    }
    FChanged = false;
    FChanges.clear();
    unlock();
    return result;
}

} // namespace Platform
