#include "app/Operation/OperationBackupRestore.h"

#include "app/KIVDevice.h"
#include "core/AtomicFile.h"
#include "core/File.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "devices/Device.h"
#include "platform/ErrnoText.h"
#include "translation/VariableSet.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Operations
{

using ErrorCodes::EResult;

namespace
{

constexpr uint32_t blocksPerRequest = 1024;
// A raw copy of a disk holds whatever its owner kept there: readable by
// the one who made it only.
constexpr mode_t imageFileMode = 0600;

// A missing folder is told apart from a missing file, which Linux reports
// alike.
EResult fileResult(int error, const std::string& path)
{
    if (error == ENOENT)
    {
        std::string folder = Files::dirName(path);
        if (folder.empty())
            folder = path.rfind('/', 0) == 0 ? "/" : ".";
        if (!Files::isDirectory(folder))
            return ErrorCodes::resDirectoryNotFound;
    }
    return ErrorCodes::mapErrno(error);
}

// The earlier image stays whole on disk until the new one replaces it, but
// its cached pages are of no more use: left in memory, they must be
// reclaimed while the new image is written, which made a 1 GiB backup
// right after another copy of the same image take up to twice as long.
// Opened non-blocking, so a FIFO put where the image was cannot hold the
// worker.
void dropCachedImage(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

} // namespace

OperationBackupRestore::OperationBackupRestore(OperationKind kind, const std::string& deviceIdentifier)
    : OperationIO(kind, deviceIdentifier)
{
}

OperationBackupRestore::~OperationBackupRestore() = default;

void OperationBackupRestore::exportVariables(Translation::VariableSet& variables) const
{
    OperationIO::exportVariables(variables);
    variables.set("OperationFileName", fileName);
}

EResult OperationBackupRestore::begin(KIVDevice* device)
{
    if (!device)
    {
        LOG_OBJECT(Log::levError, "OperationBackupRestore::begin") << "no device " << getDeviceIdentifier();
        return ErrorCodes::resNotReady;
    }
    FDevice = device;
    // An image on the device it copies would be read back into itself
    // while it grows, and could fill the volume.
    if (isBackup() && device->getDevice() && device->getDevice()->containsPath(fileName.c_str()))
    {
        LOG_OBJECT(Log::levError, "OperationBackupRestore::begin")
            << "image " << fileName << " lies on " << device->getPath() << ", the device it copies";
        return ErrorCodes::resInvalidParameter;
    }
    return beginRun(device->getBlockSize(), device->getBlockCount());
}

EResult OperationBackupRestore::beginRun(uint32_t blockSize, uint64_t blockCount)
{
    FPosition = 0;
    FBlockSize = blockSize;
    FBlockCount = blockCount;
    if (fileName.empty() || Files::isDirectory(fileName))
    {
        LOG_OBJECT(Log::levError, "OperationBackupRestore::begin") << "no image file name: \"" << fileName << "\"";
        return ErrorCodes::resInvalidParameter;
    }
    if (!sizeBuffer(size_t{blocksPerRequest} * blockSize))
    {
        LOG_OBJECT(Log::levError, "OperationBackupRestore::begin") << "no memory for " << blocksPerRequest << " blocks";
        return ErrorCodes::resInternalError;
    }
    if (isBackup())
    {
        // The image is written beside the old one and replaces it only
        // once it is whole.
        auto writer = std::make_unique<Files::AtomicFileWriter>(fileName);
        if (!writer->open(imageFileMode))
        {
            const int error = errno;
            LOG_OBJECT(Log::levError, "OperationBackupRestore::begin")
                << "cannot create " << fileName << ": " << Platform::errnoText(error);
            return fileResult(error, fileName);
        }
        // An image that cannot fit fails now, before the device is read.
        if (!writer->reserve(blockCount * blockSize))
        {
            const int error = errno;
            LOG_OBJECT(Log::levError, "OperationBackupRestore::begin")
                << "no room for " << blockCount * blockSize << " bytes beside " << fileName << ": "
                << Platform::errnoText(error);
            return fileResult(error, fileName);
        }
        dropCachedImage(fileName);
        FWriter = std::move(writer);
        return ErrorCodes::resOK;
    }
    auto file = std::make_unique<Files::File>(fileName);
    if (!file->open(false, false))
    {
        const int error = static_cast<int>(file->lastError());
        LOG_OBJECT(Log::levError, "OperationBackupRestore::begin")
            << "cannot open " << fileName << ": " << Platform::errnoText(error);
        return fileResult(error, fileName);
    }
    const uint64_t expected = blockCount * blockSize;
    const int64_t size = file->size();
    if (size >= 0 && static_cast<uint64_t>(size) < expected)
    {
        LOG_OBJECT(Log::levError, "OperationBackupRestore::begin")
            << fileName << " holds " << size << " bytes, the device " << expected;
        return ErrorCodes::resEndOfFile;
    }
    if (size < 0 || static_cast<uint64_t>(size) > expected)
    {
        LOG_OBJECT(Log::levError, "OperationBackupRestore::begin")
            << fileName << " holds " << size << " bytes, more than the device's " << expected;
        return ErrorCodes::resOutOfSpace;
    }
    // Read once, front to back: a larger read-ahead, and no need to keep it.
    ::posix_fadvise(file->descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
    FFile = std::move(file);
    return ErrorCodes::resOK;
}

void OperationBackupRestore::publishTransfer(OperationStatus& status, uint32_t count, EResult result)
{
    FPosition += count;
    status.currentSector = FPosition;
    status.progress = blockFraction(FPosition);
    status.elapsedUS = elapsedUS();
    status.ioByteCount = uint64_t(FBlockSize) * FPosition;
    status.result = result;
    setStatus(status);
}

void OperationBackupRestore::end()
{
    FFile.reset();
    // A backup that did not get to its commit leaves the old image whole.
    if (FWriter)
        FWriter->abandon();
    FWriter.reset();
}

OperationBackup::OperationBackup(const std::string& deviceIdentifier)
    : OperationBackupRestore(okRepairBackup, deviceIdentifier)
{
}

bool OperationBackup::tick(int device)
{
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(blocksPerRequest, FBlockCount - FPosition));
    OperationStatus status = getStatus();
    startClock();
    const EResult read = doRead(device, FPosition, count);
    stopClock();
    publishTransfer(status, count, read);
    if (read != ErrorCodes::resOK)
        return false;
    bool written = FWriter->append(bufferData(), size_t{count} * FBlockSize);
    const bool whole = FPosition >= FBlockCount;
    if (written && whole)
        written = FWriter->commit();
    if (!written)
    {
        const int error = errno;
        LOG_OBJECT(Log::levError, "OperationBackup::tick")
            << (whole ? "cannot complete " : "cannot write ") << fileName << ": " << Platform::errnoText(error);
        status.result = ErrorCodes::mapErrno(error);
        setStatus(status);
        return false;
    }
    return !whole;
}

OperationRestore::OperationRestore(const std::string& deviceIdentifier)
    : OperationBackupRestore(okRepairRestore, deviceIdentifier)
{
}

bool OperationRestore::tick(int device)
{
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(blocksPerRequest, FBlockCount - FPosition));
    const uint32_t bytes = count * FBlockSize;
    OperationStatus status = getStatus();
    if (FFile->read(bufferData(), bytes) < bytes)
    {
        const int error = static_cast<int>(FFile->lastError());
        LOG_OBJECT(Log::levError, "OperationRestore::tick")
            << "cannot read " << bytes << " bytes of " << fileName << ": "
            << (error ? Platform::errnoText(error) : std::string("the image ended early"));
        // An image that shrank since begin simply ends: no system error.
        status.result = error ? ErrorCodes::mapErrno(error) : ErrorCodes::resEndOfFile;
        setStatus(status);
        return false;
    }
    startClock();
    const EResult written = doWrite(device, FPosition, count);
    stopClock();
    publishTransfer(status, count, written);
    return written == ErrorCodes::resOK && FPosition < FBlockCount;
}

} // namespace Operations
