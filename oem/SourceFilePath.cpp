#include "oem/SourceFilePath.h"

#include "core/ErrnoText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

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

bool liesInsideFolder(int fd, const std::string& folder, std::string& error)
{
    std::string realFolder, realFile;
    // The kernel's name of the open file: what was opened, whatever the
    // path names by now.
    if (!resolved(folder, realFolder) || !resolved("/proc/self/fd/" + std::to_string(fd), realFile))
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

} // namespace OEM
