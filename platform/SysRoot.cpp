#include "platform/SysRoot.h"

#include "core/ObjectDescriber.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

namespace
{

int readWholeFile(const std::string& path, std::string& text)
{
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return -error;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return 0;
}

bool isBlankOrLineEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int realPathOf(const std::string& path, std::string& resolved)
{
    char* result = ::realpath(path.c_str(), nullptr);
    if (!result)
        return -errno;
    resolved = result;
    std::free(result);
    return 0;
}

} // namespace

SysRoot::SysRoot() : SysRoot(std::string())
{
}

SysRoot::SysRoot(const std::string& prefix)
    : FPrefix(prefix), FSysDir(prefix + "/sys"), FDevDir(prefix + "/dev"),
      FMountTable(prefix + "/proc/self/mountinfo")
{
}

std::string SysRoot::nodePathOf(const std::string& systemPath) const
{
    if (systemPath.rfind("/dev/", 0) == 0)
        return FDevDir + systemPath.substr(4);
    return systemPath;
}

bool SysRoot::exists(const std::string& path) const
{
    struct stat info{};
    return ::stat(sysPath(path).c_str(), &info) == 0;
}

int SysRoot::readAttribute(const std::string& path, std::string& value) const
{
    value.clear();
    std::string text;
    if (const int result = readWholeFile(sysPath(path), text); result < 0)
        return result;
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlankOrLineEnd(text[begin]))
        ++begin;
    while (end > begin && isBlankOrLineEnd(text[end - 1]))
        --end;
    value = text.substr(begin, end - begin);
    return 0;
}

int SysRoot::readNumber(const std::string& path, uint64_t& value) const
{
    value = 0;
    std::string text;
    if (const int result = readAttribute(path, text); result < 0)
        return result;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return -EINVAL;
    errno = 0;
    const unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return -ERANGE;
    value = number;
    return 0;
}

int SysRoot::readBytes(const std::string& path, std::string& bytes) const
{
    return readWholeFile(sysPath(path), bytes);
}

int SysRoot::listDirectory(const std::string& path, std::vector<std::string>& names) const
{
    names.clear();
    DIR* dir = ::opendir(sysPath(path).c_str());
    if (!dir)
        return -errno;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return 0;
}

int SysRoot::resolve(const std::string& path, std::string& resolved) const
{
    resolved.clear();
    std::string root;
    if (const int result = realPathOf(FSysDir, root); result < 0)
        return result;
    std::string target;
    if (const int result = realPathOf(sysPath(path), target); result < 0)
        return result;
    if (target == root)
    {
        resolved.assign(1, '/');
        return 0;
    }
    if (target.size() <= root.size() || target.compare(0, root.size(), root) != 0 || target[root.size()] != '/')
        return -EXDEV;
    resolved = target.substr(root.size());
    return 0;
}

int SysRoot::readMountTable(std::string& text) const
{
    return readWholeFile(FMountTable, text);
}

void SysRoot::describe(ObjectDescriber& d) const
{
    d.field("FPrefix", FPrefix);
}

} // namespace Platform
