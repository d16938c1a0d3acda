#pragma once

#include "app/Operation/OperationIO.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Utils
{
class Process;
}

namespace Operations
{

enum FormatFileSystem : int32_t
{
    ffsFAT = 0,
    ffsNTFS = 1,
};

// "FAT", "NTFS", the empty text for any other value (the format page builds
// its text ids from it).
const char* fileSystemName(int32_t fileSystem);

// The formatter's arguments after its name, the volume's node last: no
// shell, no label. FAT picks 12, 16 or 32 bits by size; a whole-disk volume
// (no partition) needs -I for mkfs.fat and -F for mkntfs.
std::vector<std::string> formatArguments(FormatFileSystem fileSystem, bool quickFormat, uint64_t volumeSize,
                                         bool wholeDisk, const std::string& node);

// Formats a volume with the system's formatter (mkfs.fat, mkfs.ntfs) as a
// child process and follows its progress from its output. The volume is
// unmounted and claimed first, so no formatter starts on a mounted or busy
// volume; the claim is given up just before the formatter starts.
class OperationFormat : public OperationIO
{
public:
    explicit OperationFormat(const std::string& deviceIdentifier);
    ~OperationFormat() override;

    ErrorCodes::EResult begin(KIVDevice* device) override;
    // Ignores the handle: the worker opens nothing for a format.
    bool tick(int device) override;
    void end() override;

    FormatFileSystem fileSystem = ffsFAT;
    bool quickFormat = true;

    // Where the formatter programs are looked for after PATH; tests point
    // it elsewhere.
    std::vector<std::string> programFolders{"/usr/sbin", "/sbin"};

private:
    KIVDevice* FDevice = nullptr;
    std::unique_ptr<Utils::Process> FProcess;
    uint64_t FVolumeSize = 0;
    std::string FVolume;
};

} // namespace Operations
