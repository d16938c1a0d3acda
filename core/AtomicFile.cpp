#include "core/AtomicFile.h"

#include "core/BackgroundFlush.h"
#include "core/FullTransfer.h"
#include "core/Paths.h"
#include "core/Random.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Files
{

namespace
{

std::string folderOf(const std::string& path)
{
    const std::string folder = dirName(path);
    if (folder.empty())
        return path.rfind('/', 0) == 0 ? "/" : ".";
    return folder;
}

// The name, inside the folder, that every temporary of `path` begins with.
std::string temporaryNamePrefix(const std::string& path)
{
    return std::string(".").append(fileName(path)).append(".tmp-");
}

// Creates a fresh temporary in the folder; -1 with errno set when none can
// be made.
int createTemporary(int folder, const std::string& prefix, mode_t mode, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        name = prefix + std::to_string(::getpid()) + "-" + std::to_string(Utils::nextRandom()) +
               std::to_string(Utils::nextRandom());
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

std::string atomicTemporaryPrefix(const std::string& path)
{
    const std::string folder = dirName(path);
    return (folder.empty() && path.rfind('/', 0) != 0 ? std::string() : folder + "/") + temporaryNamePrefix(path);
}

AtomicFileWriter::AtomicFileWriter(std::string path) : FPath(std::move(path)), FFolder(folderOf(FPath))
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    const int error = errno;
    abandon();
    errno = error;
}

bool AtomicFileWriter::open(mode_t mode, const std::optional<FileOwner>& owner)
{
    abandon();
    FReserved = FAppended = 0;
    FRangeSync = nullptr;
    FStep = FWindow = FStarted = FWrittenOut = 0;
    FFolderLost = false;
    FFolderHandle = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFolderHandle < 0)
        return false;
    const std::string prefix = temporaryNamePrefix(FPath);
    FHandle = createTemporary(FFolderHandle, prefix, mode, FTemporaryName);
    if (FHandle < 0)
    {
        const int error = errno;
        FTemporaryName.clear();
        closeFolder();
        errno = error;
        return false;
    }
    FTemporary = atomicTemporaryPrefix(FPath) + FTemporaryName.substr(prefix.size());
    // The umask must not narrow the mode asked for, nor a wider one survive.
    bool ok = ::fchmod(FHandle, mode) == 0;
    if (ok && owner)
        ok = ::fchown(FHandle, owner->uid, owner->gid) == 0;
    if (!ok)
    {
        const int error = errno;
        abandon();
        errno = error;
    }
    return ok;
}

bool AtomicFileWriter::reserve(uint64_t bytes)
{
    if (FHandle < 0)
    {
        errno = EBADF;
        return false;
    }
    if (bytes <= FReserved)
        return true;
    const int error = errno;
    if (::fallocate(FHandle, 0, 0, static_cast<off_t>(bytes)) == 0)
    {
        FReserved = bytes;
        return true;
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS)
    {
        errno = error;
        return true;
    }
    return false;
}

bool AtomicFileWriter::append(const void* data, size_t size)
{
    return append(data, size, [](int fd, const void* piece, size_t length, int64_t offset) -> int64_t {
        return ::pwrite(fd, piece, length, static_cast<off_t>(offset));
    });
}

bool AtomicFileWriter::append(const void* data, size_t size, const PieceWriter& write)
{
    if (FHandle < 0)
    {
        errno = EBADF;
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    const Utils::TransferOutcome outcome = Utils::transferFully(size, [&](uint64_t done, size_t piece) -> ssize_t {
        return write(FHandle, bytes + done, piece, static_cast<int64_t>(FAppended + done));
    });
    if (outcome.transferred < size)
    {
        errno = outcome.error ? outcome.error : EIO;
        return false;
    }
    FAppended += size;
    return writeOut();
}

void AtomicFileWriter::writeBehind(uint64_t step, uint64_t window, RangeSync sync, FileFlush flush)
{
    FStep = std::max<uint64_t>(step, 1);
    FWindow = std::max(window, 2 * FStep);
    FRangeSync = std::move(sync);
    FStarted = FWrittenOut = FAppended - FAppended % FStep;
    stopFlushing();
    if (flush && FHandle >= 0)
    {
        FFlusher = std::make_unique<BackgroundFlush>(FHandle, FWindow, std::move(flush));
        FFlusher->advance(FAppended);
    }
}

bool AtomicFileWriter::stopFlushing()
{
    if (!FFlusher)
        return true;
    const int error = FFlusher->stop();
    FFlusher.reset();
    if (error == 0)
        return true;
    errno = error;
    return false;
}

bool AtomicFileWriter::writeOut()
{
    if (FFlusher)
    {
        if (const int error = FFlusher->error())
        {
            errno = error;
            return false;
        }
        FFlusher->advance(FAppended);
    }
    if (!FRangeSync)
        return true;
    while (FAppended - FStarted >= FStep)
    {
        if (!syncRange(FStarted, FStep, SYNC_FILE_RANGE_WRITE))
            return false;
        FStarted += FStep;
    }
    // Less than a step is left unstarted and the window holds two, so what
    // is waited for was started a step or more ago: the wait rarely finds
    // anything still to send.
    while (FAppended - FWrittenOut > FWindow)
    {
        if (!syncRange(FWrittenOut, FStep,
                       SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER))
            return false;
        FWrittenOut += FStep;
    }
    return true;
}

bool AtomicFileWriter::syncRange(uint64_t offset, uint64_t bytes, unsigned flags)
{
    const int result = FRangeSync(FHandle, static_cast<int64_t>(offset), static_cast<int64_t>(bytes), flags);
    if (result == 0)
        return true;
    errno = result < 0 ? -result : EIO;
    return false;
}

bool AtomicFileWriter::commit()
{
    if (FHandle < 0)
    {
        errno = EBADF;
        return false;
    }
    bool ok = stopFlushing();
    // Room set aside but not filled does not belong to the file.
    ok = ok && (FReserved <= FAppended || ::ftruncate(FHandle, static_cast<off_t>(FAppended)) == 0);
    ok = ok && ::fsync(FHandle) == 0;
    int error = errno;
    if (::close(FHandle) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    FHandle = -1;
    // A folder moved away meanwhile would take the file somewhere the
    // caller never named.
    if (ok && !folderInPlace())
    {
        FFolderLost = true;
        ok = false;
        error = ENOENT;
    }
    if (ok && ::renameat(FFolderHandle, FTemporaryName.c_str(), FFolderHandle, fileName(FPath).c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        abandon();
        errno = error;
        return false;
    }
    FTemporary.clear();
    FTemporaryName.clear();
    ok = ::fsync(FFolderHandle) == 0;
    error = errno;
    closeFolder();
    errno = error;
    return ok;
}

void AtomicFileWriter::abandon()
{
    // The flushing thread holds the descriptor until it ends; what it
    // failed with no longer matters.
    stopFlushing();
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
    if (!FTemporaryName.empty() && FFolderHandle >= 0)
        ::unlinkat(FFolderHandle, FTemporaryName.c_str(), 0);
    FTemporary.clear();
    FTemporaryName.clear();
    closeFolder();
}

bool AtomicFileWriter::folderInPlace() const
{
    if (FFolderHandle < 0)
        return !FFolderLost;
    struct stat held{};
    struct stat named{};
    if (::fstat(FFolderHandle, &held) != 0 || ::stat(FFolder.c_str(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void AtomicFileWriter::closeFolder()
{
    if (FFolderHandle >= 0)
        ::close(FFolderHandle);
    FFolderHandle = -1;
}

bool writeFileAtomically(const std::string& path, std::string_view data, mode_t mode,
                         const std::optional<FileOwner>& owner)
{
    AtomicFileWriter writer(path);
    if (!writer.open(mode, owner))
        return false;
    if (!writer.append(data.data(), data.size()))
    {
        const int error = errno;
        writer.abandon();
        errno = error;
        return false;
    }
    return writer.commit();
}

namespace
{

// A writer whose temporary is older than this is gone, whatever process
// now has its number.
constexpr time_t abandonedAfterSeconds = 24 * 60 * 60;

// Whether the temporary may still be written: its name carries its
// writer's process number (see createTemporary), and that process lives.
bool mayBeLive(int folder, const std::string& name, size_t prefixLength)
{
    struct stat info{};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return true; // gone already, or not ours to judge
    if (::time(nullptr) - info.st_mtime > abandonedAfterSeconds)
        return false;
    const size_t digitsEnd = name.find('-', prefixLength);
    const std::string digits = name.substr(prefixLength, digitsEnd == std::string::npos ? 0 : digitsEnd - prefixLength);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const pid_t writer = static_cast<pid_t>(std::stol(digits));
    return writer > 0 && (::kill(writer, 0) == 0 || errno == EPERM);
}

} // namespace

void removeAtomicTemporaries(const std::string& path)
{
    const std::string folder = folderOf(path);
    const std::string prefix = temporaryNamePrefix(path);
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return;
    const int error = errno;
    while (const dirent* entry = ::readdir(directory))
    {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0 && !mayBeLive(::dirfd(directory), name, prefix.size()))
            ::unlinkat(::dirfd(directory), name.c_str(), 0);
    }
    ::closedir(directory);
    errno = error;
}

} // namespace Files
