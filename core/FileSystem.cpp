#include "core/FileSystem.h"

#include "core/DescriptorSize.h"
#include "core/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files
{

namespace
{

enum class EEntryKind
{
    ekMissing,
    ekFile,
    ekDirectory,
    ekUnknown, // it could not be examined
};

EEntryKind entryKind(const std::string& path)
{
    struct stat status{};
    if (::stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? EEntryKind::ekDirectory : EEntryKind::ekFile;
    return errno == ENOENT || errno == ENOTDIR ? EEntryKind::ekMissing : EEntryKind::ekUnknown;
}

} // namespace

bool createDirectory(const std::string& path)
{
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool createDirectories(const std::string& path)
{
    std::string normalized = path;
    normalizeSeparators(normalized);
    size_t searchFrom = 0;
    for (;;)
    {
        const size_t slash = normalized.find('/', searchFrom);
        const std::string prefix = normalized.substr(0, slash);
        if (!prefix.empty())
        {
            const EEntryKind kind = entryKind(prefix);
            if ((kind == EEntryKind::ekMissing || kind == EEntryKind::ekFile) && !createDirectory(prefix))
                return false;
        }
        if (slash == std::string::npos)
            return true;
        searchFrom = slash + 1;
    }
}

bool removeDirectory(const std::string& path)
{
    return ::rmdir(path.c_str()) == 0;
}

bool deleteFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool isFile(const std::string& path)
{
    const EEntryKind kind = entryKind(path);
    return kind == EEntryKind::ekFile || kind == EEntryKind::ekUnknown;
}

bool isDirectory(const std::string& path)
{
    const EEntryKind kind = entryKind(path);
    return kind == EEntryKind::ekDirectory || kind == EEntryKind::ekUnknown;
}

uint64_t fileSize(const std::string& path)
{
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return 0;
    if (!S_ISBLK(status.st_mode))
        return static_cast<uint64_t>(status.st_size);
    const int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return 0;
    const int64_t size = descriptorSize(handle);
    ::close(handle);
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

} // namespace Files
