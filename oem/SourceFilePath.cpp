#include "oem/SourceFilePath.h"

#include "core/ErrnoText.h"
#include "core/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace OEM
{

namespace
{

// The path with every link resolved; nothing when it cannot be (errno).
bool resolved(const std::string& path, std::string& real)
{
    const std::unique_ptr<char, decltype(&std::free)> text(::realpath(path.c_str(), nullptr), &std::free);
    if (!text)
        return false;
    real = text.get();
    return true;
}

} // namespace

std::string fileNameRefusal(const std::string& file)
{
    if (!file.empty() && file[0] == '/')
        return "File '" + file + "' is an absolute path; a File names a file in the source's folder";
    int64_t depth = 0;
    size_t begin = 0;
    while (begin <= file.size())
    {
        const size_t end = std::min(file.find('/', begin), file.size());
        const std::string_view segment = std::string_view(file).substr(begin, end - begin);
        if (segment == "..")
            --depth;
        else if (!segment.empty() && segment != ".")
            ++depth;
        if (depth < 0)
            return "File '" + file + "' leads out of the source's folder";
        begin = end + 1;
    }
    return std::string();
}

namespace
{

// Whether `realFile` (every link resolved) lies inside `folder`.
bool realPathInsideFolder(const std::string& realFile, const std::string& folder, std::string& error)
{
    std::string realFolder;
    if (!resolved(folder, realFolder))
    {
        error = "its place cannot be told: " + Utils::errnoMessage(errno);
        return false;
    }
    const std::string prefix = realFolder == "/" ? realFolder : realFolder + "/";
    if (realFile.compare(0, prefix.size(), prefix) == 0)
        return true;
    error = "it leads out of the source's folder, to '" + realFile + "'";
    return false;
}

// Opens the resolved path for reading without following any link on the
// way (one put there since it was resolved fails the open), non-blocking,
// so that no FIFO put there holds the build.
int openWithoutLinks(const std::string& realPath)
{
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd;
    do
        fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, realPath.c_str(), &how, sizeof how));
    while (fd < 0 && errno == EINTR);
    // A kernel before 5.6: the last part at least is no link.
    if (fd < 0 && errno == ENOSYS)
    {
        do
            fd = ::open(realPath.c_str(), flags);
        while (fd < 0 && errno == EINTR);
    }
    return fd;
}

// Up to `size` bytes of the open file, and whether it held more.
bool readAtMost(int fd, uint64_t size, std::vector<uint8_t>& content, bool& more)
{
    content.resize(size);
    uint64_t got = 0;
    while (got < size)
    {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(size - got, 1u << 30));
        const ssize_t count = ::read(fd, content.data() + got, part);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            break;
        got += static_cast<uint64_t>(count);
    }
    content.resize(got);
    uint8_t extra;
    ssize_t count;
    do
        count = ::read(fd, &extra, 1);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        return false;
    more = count > 0;
    return true;
}

} // namespace

bool liesInsideFolder(int fd, const std::string& folder, std::string& error)
{
    std::string realFile;
    // The kernel's name of the open file: what was opened, whatever the
    // path names by now.
    if (!resolved("/proc/self/fd/" + std::to_string(fd), realFile))
    {
        error = "its place cannot be told: " + Utils::errnoMessage(errno);
        return false;
    }
    return realPathInsideFolder(realFile, folder, error);
}

bool judgeSourceFile(const std::string& folder, const std::string& name, SourceFileStatus& status,
                     std::string& error)
{
    // realpath resolves every link along the path by reading the links
    // themselves; what they lead to is looked at, never opened.
    struct stat info;
    if (!resolved(folder + "/" + name, status.realPath) || ::lstat(status.realPath.c_str(), &info) != 0)
    {
        error = Utils::errnoMessage(errno);
        return false;
    }
    const Files::EFileKind kind = Files::fileKindOf(info.st_mode);
    if (kind != Files::fkRegular)
    {
        error = std::string("it is a ") + Files::fileKindName(kind) + ", not a regular file";
        return false;
    }
    if (!realPathInsideFolder(status.realPath, folder, error))
        return false;
    status.device = info.st_dev;
    status.inode = info.st_ino;
    status.size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool readSourceFile(const std::string& folder, const std::string& name, uint64_t size, std::vector<uint8_t>& content,
                    std::string& error)
{
    SourceFileStatus judged;
    if (!judgeSourceFile(folder, name, judged, error))
        return false;
    const int fd = openWithoutLinks(judged.realPath);
    if (fd < 0)
    {
        error = errno == ELOOP ? std::string("it changed while the build read it") : Utils::errnoMessage(errno);
        return false;
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The file opened is the one judged, whatever was put at its path since.
    struct stat opened;
    if (::fstat(fd, &opened) != 0)
    {
        error = Utils::errnoMessage(errno);
        return false;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != judged.device || opened.st_ino != judged.inode)
    {
        error = "it changed while the build read it";
        return false;
    }
    if (!liesInsideFolder(fd, folder, error))
        return false;
    bool more = false;
    if (!readAtMost(fd, size, content, more))
    {
        error = Utils::errnoMessage(errno);
        return false;
    }
    if (more)
    {
        error = "it holds more than the " + std::to_string(size) + " bytes it held when it was judged";
        return false;
    }
    return true;
}

} // namespace OEM
