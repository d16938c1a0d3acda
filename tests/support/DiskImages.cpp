#include "tests/support/DiskImages.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace TestSupport
{

int runQuietly(const std::string& command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string runForOutput(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "re");
    if (!pipe)
    {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int result = ::pclose(pipe);
    status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

bool haveProgram(const std::string& name)
{
    return runQuietly("command -v " + shellQuoted(name)) == 0;
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void makeImage(const std::string& path, uint64_t bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
    std::filesystem::resize_file(path, bytes);
}

bool formatVfat(const std::string& path, const std::string& label, const std::string& serialHex)
{
    return runQuietly("mkfs.vfat -n " + shellQuoted(label) + " -i " + shellQuoted(serialHex) + " " +
                      shellQuoted(path)) == 0;
}

bool formatExt4(const std::string& path, const std::string& label, const std::string& uuid)
{
    return runQuietly("mkfs.ext4 -q -F -L " + shellQuoted(label) + " -U " + shellQuoted(uuid) + " " +
                      shellQuoted(path)) == 0;
}

bool formatNtfs(const std::string& path, const std::string& label)
{
    return runQuietly("mkfs.ntfs -q -F -Q -L " + shellQuoted(label) + " " + shellQuoted(path)) == 0;
}

bool partitionImage(const std::string& path, const std::string& script)
{
    return runQuietly("printf %s " + shellQuoted(script) + " | sfdisk -q " + shellQuoted(path)) == 0;
}

} // namespace TestSupport
