#include "app/Operation/FormatCommand.h"
#include "app/Operation/OperationFormat.h"

#include "devices/Linux/VolumeUnmount.h"
#include "platform/SysRoot.h"

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Operations
{

namespace
{

constexpr uint64_t fat12Limit = 16ull << 20;
// FAT16's largest volume as the format command knows it: 2047 MiB.
constexpr uint64_t fat16Limit = 2146435072ull;
// Longer digit runs are no percentage.
constexpr size_t percentDigits = 6;
// A piece this long counts as complete: output without line ends must not
// make every feed rescan all that came before.
constexpr size_t longestPiece = 4096;
// mkfs.fat writes two copies of its table, with the smallest clusters about
// 1/512 of the volume, then its boot sectors and root folder: on a slow
// stick (16 MB/s) about a second per 8 GiB, and a second to start.
constexpr double expectedStartUS = 1e6;
constexpr double expectedUSPerByte = 1e6 / double(8ull << 30);
constexpr double expectedProgressCap = 0.95;

bool isExecutableFile(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSeparator(char c)
{
    return c == '\r' || c == '\n' || c == '\b';
}

} // namespace

const char* fileSystemName(int32_t fileSystem)
{
    switch (fileSystem)
    {
    case ffsFAT:
        return "FAT";
    case ffsNTFS:
        return "NTFS";
    default:
        return "";
    }
}

const char* fatVariantName(uint64_t volumeSize)
{
    if (volumeSize == 0)
        return "";
    return volumeSize < fat12Limit ? "FAT12" : volumeSize <= fat16Limit ? "FAT16" : "FAT32";
}

std::string fileSystemMadeName(const std::string& type, const std::string& version)
{
    // libblkid tells a FAT's width by its version only.
    if (type == "vfat" || type == "msdos")
        return version == "FAT12" || version == "FAT16" || version == "FAT32" ? version : "FAT";
    if (type == "ntfs")
        return "NTFS";
    return "";
}

std::vector<std::string> formatArguments(FormatFileSystem fileSystem, bool quickFormat, uint64_t volumeSize,
                                         bool wholeDisk, const std::string& node)
{
    std::vector<std::string> arguments;
    if (fileSystem == ffsNTFS)
    {
        if (quickFormat)
            arguments.push_back("-Q");
        if (wholeDisk)
            arguments.push_back("-F");
    }
    else
    {
        arguments.push_back("-F");
        // "FAT12" ... without its "FAT".
        arguments.push_back(std::string(fatVariantName(volumeSize == 0 ? 1 : volumeSize)).substr(3));
        if (wholeDisk)
            arguments.push_back("-I");
    }
    arguments.push_back(node);
    return arguments;
}

std::string findProgram(const std::string& name, const std::vector<std::string>& folders)
{
    std::vector<std::string> candidates;
    if (const char* path = std::getenv("PATH"))
    {
        const std::string list = path;
        size_t start = 0;
        while (start <= list.size())
        {
            const size_t colon = list.find(':', start);
            const std::string folder = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            // An empty entry is the current folder, which a formatter is never taken from.
            if (!folder.empty())
                candidates.push_back(folder);
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    candidates.insert(candidates.end(), folders.begin(), folders.end());
    for (const std::string& folder : candidates)
    {
        const std::string program = folder + "/" + name;
        if (isExecutableFile(program))
            return program;
    }
    return {};
}

bool isWholeDiskVolume(const std::string& node)
{
    const std::string volumeName = Devices::Linux::volumeNameOfNode(node);
    if (volumeName.empty())
        return false;
    // Paths inside sysfs go to the root as they are: it adds its own folder.
    const Platform::SysRoot root;
    const std::string entry = "/dev/block/" + volumeName;
    return root.exists(entry) && !root.exists(entry + "/partition");
}

float expectedFormatProgress(uint64_t runUS, uint64_t volumeSize)
{
    const double expectedUS = expectedStartUS + static_cast<double>(volumeSize) * expectedUSPerByte;
    // 60 % of the cap at the expected time, 95 % at three times that: an
    // estimate that was too short still shows the run going on.
    return static_cast<float>(expectedProgressCap * -std::expm1(-static_cast<double>(runUS) / expectedUS));
}

void FormatOutput::feed(const char* data, size_t size, const PieceHandler& handler)
{
    for (size_t i = 0; i < size; ++i)
    {
        if (!isSeparator(data[i]))
        {
            FPiece += data[i];
            if (FPiece.size() < longestPiece)
                continue;
        }
        if (!FPiece.empty())
        {
            scan(FPiece);
            handler(FPiece);
        }
        FPiece.clear();
    }
    // A percentage already shows before the piece ends.
    scan(FPiece);
}

void FormatOutput::finish(const PieceHandler& handler)
{
    if (FPiece.empty())
        return;
    scan(FPiece);
    handler(FPiece);
    FPiece.clear();
}

void FormatOutput::scan(const std::string& piece)
{
    size_t i = 0;
    while (i < piece.size())
    {
        while (i < piece.size() && isBlank(piece[i]))
            ++i;
        const size_t start = i;
        while (i < piece.size() && !isBlank(piece[i]))
            ++i;
        const std::string token = piece.substr(start, i - start);
        if (token.size() < 2 || token.size() > percentDigits + 1 || token.back() != '%')
            continue;
        if (token.find_first_not_of("0123456789") != token.size() - 1)
            continue;
        FPercent = std::strtoll(token.c_str(), nullptr, 10);
    }
}

} // namespace Operations
