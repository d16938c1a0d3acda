#include "app/Operation/OperationFormat.h"

#include "app/Operation/KIVDevice.h"
#include "app/Operation/MediumWatch.h"
#include "core/ErrnoText.h"
#include "core/Log.h"
#include "core/Process.h"
#include "devices/Device.h"
#include "devices/Linux/DeviceAccess.h"
#include "platform/DeviceIo.h"
#include "platform/VolumeProber.h"
#include "translation/VariableSet.h"

#include <fcntl.h>

#include <algorithm>

namespace Operations
{

using Devices::Linux::claimVolume;
using Devices::Linux::closeRunDevice;
using ErrorCodes::EResult;

namespace
{
constexpr uint32_t blocksPerFillRequest = 1024;
// How long a tick that found no output waits for some, so that following
// the formatter does not spin a core.
constexpr uint32_t outputWaitMs = 20;
} // namespace

OperationFormat::OperationFormat(const std::string& deviceIdentifier) : OperationIO(okRepairFormat, deviceIdentifier)
{
}

OperationFormat::~OperationFormat()
{
    releaseClaim();
}

void OperationFormat::exportVariables(Translation::VariableSet& variables) const
{
    OperationIO::exportVariables(variables);
    variables.set("OperationFileSystem", fileSystemName(fileSystem));
    variables.set("OperationQuickFormat", quickFormat);
    const DeviceDescription& description = getDeviceDescription();
    const uint64_t size = FVolumeSize ? FVolumeSize : uint64_t{description.blockSize} * description.blockCount;
    variables.set("FormatFATVariant", fatVariantName(size));
    std::lock_guard<Threads::Mutex> lock(FMadeMutex);
    variables.set("OperationFileSystemMade", FFileSystemMade);
}

EResult OperationFormat::begin(KIVDevice* device)
{
    FDevice = device;
    if (!device || !device->getDevice() || device->getDevice()->getDeviceClass() != Devices::dcLogical)
    {
        LOG_OBJECT(Log::levError, "OperationFormat::begin") << getDeviceIdentifier() << " is no volume";
        return ErrorCodes::resInvalidParameter;
    }
    // The formatter works on the node; a volume unmounted by an earlier
    // run has no mount point and is formatted all the same.
    FVolume = device->getShortestMountPoint();
    return beginRun(device->getPath(), device->getBlockSize(), device->getBlockCount());
}

EResult OperationFormat::beginRun(const std::string& node, uint32_t blockSize, uint64_t blockCount)
{
    FBlockSize = blockSize;
    FVolumeBlocks = blockCount;
    FVolumeSize = uint64_t(FBlockSize) * FVolumeBlocks;
    FNode = node;
    LOG_OBJECT(Log::levInfo, "OperationFormat::begin")
        << fileSystemName(fileSystem) << (quickFormat ? " quick" : " full") << " format of " << FNode << " ("
        << (FVolume.empty() ? std::string("not mounted") : FVolume) << "), " << FVolumeSize << " bytes";
    FPhase = phStart;
    FZeroed = 0;
    FTimedProgress = false;
    return ErrorCodes::resOK;
}

bool OperationFormat::tick(int)
{
    OperationStatus status = getStatus();
    switch (FPhase)
    {
    case phStart:
        return startFormat(status);
    case phZeroing:
        return zeroFill(status);
    case phCommand:
        return followCommand(status);
    }
    return false;
}

bool OperationFormat::fail(OperationStatus& status, EResult result)
{
    // The identity check publishes another disk it found on its own: the
    // snapshot the tick took before it must not write that over.
    const OperationStatus checked = getStatus();
    status.replacedNode = checked.replacedNode;
    status.removedNode = checked.removedNode;
    status.replacedVolumes = checked.replacedVolumes;
    status.result = result;
    setStatus(status);
    return false;
}

bool OperationFormat::startFormat(OperationStatus& status)
{
    const char* name = fileSystem == ffsNTFS ? "mkfs.ntfs" : "mkfs.fat";
    FProgram = findProgram(name, programFolders);
    if (FProgram.empty())
    {
        LOG_OBJECT(Log::levError, "OperationFormat::tick") << name << " not found on PATH nor in the system folders";
        return fail(status, ErrorCodes::resInvalidParameter);
    }
    // No formatter ever starts on a mounted or claimed volume.
    bool unmounted = false;
    const EResult claimed =
        claimVolume(FNode, true, FClaim, unmounted, [this](int fd) { return confirmVolume(fd); });
    if (claimed != ErrorCodes::resOK)
    {
        const bool unopened = claimed == ErrorCodes::resNotFound || claimed == ErrorCodes::resNotReady;
        if (unopened && Devices::Linux::nodeHoldsNoDisk(FNode))
            noteNodeGone(FNode, false);
        return fail(status, claimed);
    }
    if (fileSystem == ffsFAT && !quickFormat)
    {
        if (!sizeBuffer(size_t{blocksPerFillRequest} * FBlockSize))
        {
            LOG_OBJECT(Log::levError, "OperationFormat::tick") << "no memory for " << blocksPerFillRequest << " blocks";
            return fail(status, ErrorCodes::resInternalError);
        }
        std::fill_n(bufferData(), bufferSize(), uint8_t{0});
        FPhase = phZeroing;
        return zeroFill(status);
    }
    return startCommand(status);
}

bool OperationFormat::zeroFill(OperationStatus& status)
{
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(blocksPerFillRequest, FVolumeBlocks - FZeroed));
    startClock();
    const EResult written = doWrite(FClaim, FZeroed, count);
    stopClock();
    FZeroed += count;
    status.progress = FVolumeBlocks ? static_cast<float>(static_cast<double>(FZeroed) / FVolumeBlocks) : 1.0f;
    status.ioByteCount = uint64_t(FBlockSize) * FZeroed;
    status.elapsedUS = elapsedUS();
    if (written != ErrorCodes::resOK)
        return fail(status, written);
    setStatus(status);
    if (FZeroed < FVolumeBlocks)
        return true;
    return startCommand(status);
}

bool OperationFormat::startCommand(OperationStatus& status)
{
    // mkfs.fat claims the volume itself: ours goes, with its flush, first.
    const EResult closed = closeRunDevice(FClaim, true);
    FClaim = -1;
    if (closed != ErrorCodes::resOK)
        return fail(status, closed);
    // The formatter opens the volume by a name of its own: a disk swapped in
    // under the node meanwhile would get the new file system. It gets our
    // descriptor, confirmed just now, instead of the node.
    if (const EResult opened = openForCommand(); opened != ErrorCodes::resOK)
        return fail(status, opened);
    FProcess = std::make_unique<Utils::Process>();
    FProcess->setExecutable(FProgram);
    FProcess->passDescriptor(FCommandNode);
    const std::string passedNode = "/dev/fd/" + std::to_string(Utils::Process::passedDescriptorNumber);
    for (const std::string& argument :
         formatArguments(fileSystem, quickFormat, FVolumeSize, isWholeDiskVolume(FNode), passedNode))
        FProcess->addArgument(argument);
    FProcess->setEnvironment("LC_ALL", "C");
    if (!FProcess->start())
    {
        LOG_OBJECT(Log::levError, "OperationFormat::tick") << "cannot start " << FProcess->commandLine();
        return fail(status, ErrorCodes::resInternalError);
    }
    FProcess->closeInput();
    LOG_OBJECT(Log::levInfo, "OperationFormat::tick")
        << "started " << FProcess->commandLine() << " on " << FNode;
    // Straight from the start, the formatter's run is all the progress; after
    // our zero fill, that fill's progress stays.
    FTimedProgress = FPhase == phStart;
    FPhase = phCommand;
    status.state = osRunning;
    setStatus(status);
    FCommandStartUS = elapsedUS();
    startClock();
    return true;
}

bool OperationFormat::drainOutput(OperationStatus& status)
{
    const auto log = [this](const std::string& piece) {
        LOG_OBJECT(Log::levDebug, "OperationFormat::tick") << "stdout: " << piece;
    };
    bool any = false;
    char chunk[4096];
    while (const uint32_t got = FProcess->readOutput(chunk, sizeof chunk))
    {
        FOutput.feed(chunk, got, log);
        any = true;
    }
    std::string line;
    while (FProcess->readErrorLine(line))
    {
        LOG_OBJECT(Log::levDebug, "OperationFormat::tick") << "stderr: " << line;
        if (!line.empty())
            FLastErrorLine = line;
        any = true;
    }
    if (!FProcess->isRunning())
        FOutput.finish(log);
    const int64_t percent = FOutput.percent();
    if (percent >= 0)
    {
        status.progress = static_cast<float>(static_cast<double>(percent) / 100.0);
        status.ioByteCount = static_cast<uint64_t>(percent) * FVolumeSize / 100;
    }
    return any;
}

bool OperationFormat::followCommand(OperationStatus& status)
{
    bool ended = FProcess->waitForExitTimeout(0);
    if (!drainOutput(status) && !ended)
    {
        ended = FProcess->waitForExitTimeout(outputWaitMs);
        drainOutput(status);
    }
    if (ended)
    {
        stopClock();
        // Whatever the formatter printed last has been read by now.
        drainOutput(status);
    }
    status.elapsedUS = elapsedUS();
    if (!ended)
    {
        showTimedProgress(status, false);
        setStatus(status);
        return true;
    }
    const uint32_t code = FProcess->exitCode();
    showTimedProgress(status, code == 0);
    if (code == 0)
    {
        noteFileSystemMade();
        status.result = ErrorCodes::resOK;
        setStatus(status);
        // The file system went wherever the descriptor led: the volume
        // chosen only if its node still holds the disk the run was set up
        // for. A change fails the format with the medium's text.
        confirmMedium();
        return false;
    }
    LOG_OBJECT(Log::levWarning, "OperationFormat::tick")
        << FProcess->commandLine() << " failed with exit code " << code << ": " << FLastErrorLine;
    return fail(status, ErrorCodes::resUnhandledOSError);
}

void OperationFormat::showTimedProgress(OperationStatus& status, bool succeeded) const
{
    if (!FTimedProgress || FOutput.percent() >= 0)
        return;
    status.progress = succeeded ? 1.0f : expectedFormatProgress(status.elapsedUS - FCommandStartUS, FVolumeSize);
}

EResult OperationFormat::confirmVolume(int fd)
{
    bool replaced = false;
    return confirmNode(FSysRoot, fd, expectedNode(FNode), replaced);
}

EResult OperationFormat::openForCommand()
{
    const int fd = Platform::deviceIo().open(FNode, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        LOG_OBJECT(Log::levError, "OperationFormat::tick") << "open " << FNode << ": " << Utils::errnoText(-fd);
        return ErrorCodes::mapErrno(-fd);
    }
    FCommandNode = fd;
    const EResult confirmed = confirmVolume(fd);
    if (confirmed != ErrorCodes::resOK)
        return confirmed;
    // The worker holds no descriptor of a format to watch: the format lends
    // its own, asked before each tick while the formatter runs.
    FWatch = std::make_unique<MediumWatch>(FSysRoot, fd, expectedNode(FNode));
    lendMediumWatch(FWatch.get());
    return ErrorCodes::resOK;
}

void OperationFormat::noteFileSystemMade()
{
    // Through our descriptor: the volume the formatter was given.
    const std::string path = FCommandNode >= 0 ? "/proc/self/fd/" + std::to_string(FCommandNode) : FNode;
    Platform::VolumeSignature signature;
    if (const int probed = Platform::VolumeProber().probeVolume(path, signature); probed < 0 || signature.FType.empty())
    {
        LOG_OBJECT(Log::levWarning, "OperationFormat::tick")
            << "cannot read back the file system made on " << FNode << ": "
            << (probed < 0 ? Utils::errnoText(-probed) : std::string("no signature found"));
        return;
    }
    const std::string made = fileSystemMadeName(signature.FType, signature.FVersion);
    if (made.empty())
    {
        LOG_OBJECT(Log::levWarning, "OperationFormat::tick")
            << "the formatter left a file system of type " << signature.FType << " on " << FNode;
        return;
    }
    std::lock_guard<Threads::Mutex> lock(FMadeMutex);
    FFileSystemMade = made;
}

void OperationFormat::releaseClaim()
{
    if (FClaim >= 0)
        closeRunDevice(FClaim, true);
    FClaim = -1;
    if (FWatch)
        lendMediumWatch(nullptr);
    FWatch.reset();
    if (FCommandNode >= 0)
        Platform::deviceIo().close(FCommandNode);
    FCommandNode = -1;
}

void OperationFormat::end()
{
    if (FProcess)
    {
        if (FProcess->isRunning())
        {
            FProcess->terminate(1);
            LOG_OBJECT(Log::levInfo, "OperationFormat::end") << "stopped " << FProcess->commandLine();
        }
        FProcess->waitForExit();
        FProcess.reset();
    }
    releaseClaim();
    FDevice = nullptr;
}

} // namespace Operations
