#include "core/AtomicFile.h"

#include "core/Paths.h"
#include "core/Random.h"

#include <cerrno>
#include <dirent.h>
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

bool writeAll(int fd, std::string_view data)
{
    size_t done = 0;
    while (done < data.size())
    {
        const ssize_t written = ::write(fd, data.data() + done, data.size() - done);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
        {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// Creates a fresh temporary; -1 with errno set when none can be made.
int createTemporary(const std::string& path, mode_t mode, std::string& name)
{
    const std::string prefix = atomicTemporaryPrefix(path);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        name = prefix + std::to_string(::getpid()) + "-" + std::to_string(Utils::nextRandom()) +
               std::to_string(Utils::nextRandom());
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

std::string atomicTemporaryPrefix(const std::string& path)
{
    const std::string folder = dirName(path);
    const std::string name = fileName(path);
    return (folder.empty() && path.rfind('/', 0) != 0 ? std::string() : folder + "/") + "." + name + ".tmp-";
}

AtomicFileWriter::AtomicFileWriter(std::string path) : FPath(std::move(path))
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
    FHandle = createTemporary(FPath, mode, FTemporary);
    if (FHandle < 0)
    {
        FTemporary.clear();
        return false;
    }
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
    if (FHandle < 0)
    {
        errno = EBADF;
        return false;
    }
    if (!writeAll(FHandle, std::string_view(static_cast<const char*>(data), size)))
        return false;
    FAppended += size;
    return true;
}

bool AtomicFileWriter::commit()
{
    if (FHandle < 0)
    {
        errno = EBADF;
        return false;
    }
    // Room set aside but not filled does not belong to the file.
    bool ok = FReserved <= FAppended || ::ftruncate(FHandle, static_cast<off_t>(FAppended)) == 0;
    ok = ok && ::fsync(FHandle) == 0;
    int error = errno;
    if (::close(FHandle) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    FHandle = -1;
    if (ok && ::rename(FTemporary.c_str(), FPath.c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlink(FTemporary.c_str());
        FTemporary.clear();
        errno = error;
        return false;
    }
    FTemporary.clear();
    return syncFolder(folderOf(FPath));
}

void AtomicFileWriter::abandon()
{
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
    if (!FTemporary.empty())
        ::unlink(FTemporary.c_str());
    FTemporary.clear();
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

void removeAtomicTemporaries(const std::string& path)
{
    const std::string folder = folderOf(path);
    std::string prefix = ".";
    prefix += fileName(path);
    prefix += ".tmp-";
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return;
    const int error = errno;
    while (const dirent* entry = ::readdir(directory))
    {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0)
            ::unlinkat(::dirfd(directory), name.c_str(), 0);
    }
    ::closedir(directory);
    errno = error;
}

} // namespace Files
