#include "platform/SystemVersion.h"

#include <fstream>
#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Platform
{

uint64_t parseKernelRelease(const std::string& release)
{
    uint64_t result = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4 && i < release.size())
    {
        if (release[i] < '0' || release[i] > '9')
        {
            ++i;
            continue;
        }
        uint64_t number = 0;
        for (; i < release.size() && release[i] >= '0' && release[i] <= '9'; ++i)
            number = number > 0xFFFF ? number : number * 10 + static_cast<uint64_t>(release[i] - '0');
        if (number > 0xFFFF)
            number = 0xFFFF;
        result |= number << (16 * (3 - parts));
        ++parts;
    }
    return result;
}

std::string kernelRelease()
{
    utsname name{};
    if (uname(&name) != 0)
        return std::string();
    return name.release;
}

namespace
{

// The value of PRETTY_NAME in one os-release file, quotes removed.
bool prettyNameIn(const std::string& path, std::string& value)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    const std::string key = "PRETTY_NAME=";
    while (std::getline(in, line))
    {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        value = line.substr(key.size());
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return true;
    }
    return false;
}

} // namespace

std::string osPrettyName(const std::string& rootFolder)
{
    std::string root = rootFolder;
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    std::string value;
    if (prettyNameIn(root + "/etc/os-release", value) || prettyNameIn(root + "/usr/lib/os-release", value))
        return value;
    return std::string();
}

std::string computerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return std::string();
    return name;
}

} // namespace Platform
