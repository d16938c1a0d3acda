#include "core/FileContent.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Files
{

bool readDescriptorContent(int fd, std::string& content)
{
    content.clear();
    char buffer[65536];
    off_t offset = 0;
    for (;;)
    {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        content.append(buffer, static_cast<size_t>(got));
        offset += got;
    }
}

bool readFileContent(const std::string& path, std::string& content)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = readDescriptorContent(fd, content);
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

} // namespace Files
