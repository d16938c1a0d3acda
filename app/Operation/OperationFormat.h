#pragma once

#include "app/Operation/FormatCommand.h"
#include "app/Operation/OperationIO.h"
#include "core/Mutex.h"
#include "platform/SysRoot.h"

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

class MediumWatch;

enum FormatFileSystem : int32_t
{
    ffsFAT = 0,
    ffsNTFS = 1,
};

// "FAT", "NTFS", the empty text for any other value (the format page builds
// its text ids from it).
const char* fileSystemName(int32_t fileSystem);

// The FAT a volume of that size is made with ("FAT12", "FAT16", "FAT32"), by
// the same limits as the formatter's arguments; the empty text for size 0
// (not known).
const char* fatVariantName(uint64_t volumeSize);
// The name a report gives the file system libblkid read back ("vfat" and its
// version "FAT16" give "FAT16", a FAT of no known width "FAT", "ntfs" gives
// "NTFS"); empty for any other type, which no formatter of ours makes.
std::string fileSystemMadeName(const std::string& type, const std::string& version);
// The formatter's arguments after its name, the volume's node last: no
// shell, no label. FAT picks 12, 16 or 32 bits by size; a whole-disk volume
// (no partition) needs -I for mkfs.fat and -F for mkntfs.
std::vector<std::string> formatArguments(FormatFileSystem fileSystem, bool quickFormat, uint64_t volumeSize,
                                         bool wholeDisk, const std::string& node);

// Formats a volume with the system's formatter (mkfs.fat, mkfs.ntfs) as a
// child process and follows its progress from its output. The volume is
// unmounted and claimed first, so no formatter starts on a mounted or busy
// volume; the claim is given up just before the formatter starts. The
// formatter gets the volume as a descriptor of ours ("/dev/fd/3") that was
// confirmed to be the volume chosen right before it starts; the medium under
// that descriptor is watched while it runs and once more after it ended,
// before the format counts as done.
class OperationFormat : public OperationIO
{
public:
    explicit OperationFormat(const std::string& deviceIdentifier);
    ~OperationFormat() override;

    ErrorCodes::EResult begin(KIVDevice* device) override;
    // Ignores the handle: the worker opens nothing for a format.
    bool tick(int device) override;
    void end() override;
    // Adds the choices made ("OperationFileSystem", "OperationQuickFormat"),
    // the FAT the volume's size gets ("FormatFATVariant", empty while the
    // size is not known) and the file system read back after the run
    // ("OperationFileSystemMade", empty before), for the report to name.
    void exportVariables(Translation::VariableSet& variables) const override;

    // Fixes the volume of a run; begin takes it from the device.
    ErrorCodes::EResult beginRun(const std::string& node, uint32_t blockSize, uint64_t blockCount);

    FormatFileSystem fileSystem = ffsFAT;
    bool quickFormat = true;

    // Where the formatter programs are looked for after PATH; tests point
    // it elsewhere.
    std::vector<std::string> programFolders{"/usr/sbin", "/sbin"};

private:
    enum EPhase
    {
        phStart,
        phZeroing,
        phCommand,
    };

    // The first tick: formatter, claim, and either the zero fill or the command.
    bool startFormat(OperationStatus& status);
    bool zeroFill(OperationStatus& status);
    bool startCommand(OperationStatus& status);
    bool followCommand(OperationStatus& status);
    // Reads what the formatter wrote; whether anything came.
    bool drainOutput(OperationStatus& status);
    // Progress from the run time while the formatter prints no percentage.
    void showTimedProgress(OperationStatus& status, bool succeeded) const;
    bool fail(OperationStatus& status, ErrorCodes::EResult result);
    // Whether a descriptor on the node is the volume the format was queued for.
    ErrorCodes::EResult confirmVolume(int fd);
    // Our descriptor of the node, confirmed, that the formatter inherits.
    ErrorCodes::EResult openForCommand();
    void releaseClaim();
    // Reads back which file system the formatter made, for the row and the
    // report to name.
    void noteFileSystemMade();

    KIVDevice* FDevice = nullptr;
    std::unique_ptr<Utils::Process> FProcess;
    uint64_t FVolumeSize = 0;
    std::string FVolume;
    std::string FNode;
    std::string FProgram;
    EPhase FPhase = phStart;
    int FClaim = -1;
    int FCommandNode = -1;
    // Watches the medium under FCommandNode from its confirmed open on, while
    // the formatter writes and after it ended.
    std::unique_ptr<MediumWatch> FWatch;
    Platform::SysRoot FSysRoot;
    uint64_t FVolumeBlocks = 0;
    uint64_t FZeroed = 0;
    FormatOutput FOutput;
    // Whether the formatter's run is the whole of the progress (no zero fill
    // of ours before it), and the clock's reading when it started.
    bool FTimedProgress = false;
    uint64_t FCommandStartUS = 0;
    std::string FLastErrorLine;
    // Written by the worker once the formatter succeeded, read by the texts.
    mutable Threads::Mutex FMadeMutex;
    std::string FFileSystemMade;
};

} // namespace Operations
