#include "app/Operation/OperationBackupRestore.h"

#include "app/Operation/KIVDevice.h"
#include "core/AtomicFile.h"
#include "core/ErrnoText.h"
#include "core/FullTransfer.h"
#include "core/Log.h"
#include "core/RegularFile.h"
#include "devices/Device.h"
#include "platform/DeviceIo.h"
#include "platform/OwnerHandOver.h"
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

// How far the read side runs ahead of the written one: enough requests to
// keep both busy, a few MiB of memory at most.
constexpr size_t aheadBytes = size_t{8} << 20;
constexpr size_t maxRequestsAhead = 8;
// A raw copy of a disk holds whatever its owner kept there: readable by
// the one who made it only.
constexpr mode_t imageFileMode = 0600;

// Why the system refused the image, from the errno and the result made of it.
FileProblem problemOf(int error, EResult result)
{
    // The system tells a missing folder like a missing file; the result
    // tells them apart.
    if (result == ErrorCodes::resDirectoryNotFound || error == ENOTDIR)
        return fpFolderMissing;
    switch (error)
    {
    case ENOENT: return fpMissing;
    case EACCES:
    case EPERM: return fpNoAccess;
    case EIO: return fpReadError;
    default: return fpOther;
    }
}

// The image's writes, like the device's requests, go through the device
// calls, where a test can see, slow or fail them.
int64_t writeImagePiece(int fd, const void* data, size_t size, int64_t offset)
{
    return Platform::deviceIo().pwrite(fd, data, size, offset);
}

// The image's write-out too: a test sees it, and fails it.
int writeOutImageRange(int fd, int64_t offset, int64_t bytes, unsigned flags)
{
    return Platform::deviceIo().syncFileRange(fd, offset, bytes, flags);
}

// And its flushes to the disk, made beside the copy.
int flushImage(int fd)
{
    return Platform::deviceIo().fsync(fd);
}

// Why an open of the image was refused.
FileProblem problemOf(const Files::RegularFile& image, EResult result)
{
    if (image.kind() != Files::fkMissing && image.kind() != Files::fkRegular)
        return fpNotRegular;
    // The one refusal of a regular file that no errno tells: its size.
    if (image.error() == 0 && result == ErrorCodes::resOutOfSpace)
        return fpTooLarge;
    return problemOf(image.error(), result);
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
    if (fileName.empty())
    {
        LOG_OBJECT(Log::levError, "OperationBackupRestore::begin") << "no image file name";
        return ErrorCodes::resInvalidParameter;
    }
    const size_t requestBytes = size_t{blocksPerRequest} * blockSize;
    const size_t slots = std::clamp<size_t>(aheadBytes / std::max<size_t>(requestBytes, 1), 2, maxRequestsAhead);
    if (!FAhead.prepare(slots, requestBytes, ioAlignment()))
        return ErrorCodes::resInternalError;
    return beginImage(blockCount * blockSize);
}

EResult OperationBackupRestore::createImage(uint64_t bytes)
{
    // Only an earlier image may stand at the path: the rename at the end
    // would put the image in place of a FIFO or a device node.
    Files::RegularFileRule rule;
    rule.missingIsFine = true;
    Files::RegularFile earlier;
    const EResult found = Files::openRegularFile(fileName, rule, "OperationBackupRestore::begin", earlier);
    if (found != ErrorCodes::resOK)
        return refuseImage(found, earlier);
    // The image is written beside the old one and replaces it only once it
    // is whole. Made for the user who ran us through sudo or pkexec, so that
    // it is theirs to read and copy.
    auto writer = std::make_unique<Files::AtomicFileWriter>(fileName);
    if (!writer->open(imageFileMode, Platform::invokingOwner()))
    {
        const int error = errno;
        LOG_OBJECT(Log::levError, "OperationBackupRestore::begin")
            << "cannot create " << fileName << ": " << Utils::errnoText(error);
        const EResult result = Files::openFailureResult(error, fileName);
        return refuseImage(result, problemOf(error, result), earlier.kind());
    }
    // An image that cannot fit fails now, before the device is read.
    if (!writer->reserve(bytes))
    {
        const int error = errno;
        LOG_OBJECT(Log::levError, "OperationBackupRestore::begin")
            << "no room for " << bytes << " bytes beside " << fileName << ": " << Utils::errnoText(error);
        return Files::openFailureResult(error, fileName);
    }
    // Left to the commit's flush, the image would be written out only after
    // the whole device was read: a backup from a slow card would take the
    // card's time and the disk's, one after the other. Written out is not
    // yet on the disk where the disk keeps a cache of its own, so the image
    // is flushed as it goes too, off the copy's path.
    writer->writeBehind(writeBehindStep, writeBehindWindow, writeOutImageRange, flushImage);
    // The earlier image stays whole on disk until the new one replaces it,
    // but its cached pages are of no more use: left in memory, they must be
    // reclaimed while the new image is written, which made a 1 GiB backup
    // right after another copy of the same image take up to twice as long.
    if (earlier.isOpen())
    {
        ::posix_fadvise(earlier.descriptor(), 0, 0, POSIX_FADV_DONTNEED);
        FRetired = std::make_unique<Files::RegularFile>(std::move(earlier));
    }
    FWriter = std::move(writer);
    return ErrorCodes::resOK;
}

EResult OperationBackupRestore::openImage(uint64_t expected)
{
    // Read only from a regular file of exactly the device's size: a FIFO
    // would hold the worker, a device node never end.
    Files::RegularFileRule rule;
    rule.maxBytes = expected;
    Files::RegularFile image;
    const EResult opened = Files::openRegularFile(fileName, rule, "OperationBackupRestore::begin", image);
    if (opened != ErrorCodes::resOK)
        return refuseImage(opened, image);
    if (image.size() < expected)
    {
        LOG_OBJECT(Log::levError, "OperationBackupRestore::begin")
            << fileName << " holds " << image.size() << " bytes, the device " << expected;
        return refuseImage(ErrorCodes::resEndOfFile, fpTooSmall, Files::fkRegular);
    }
    // Read once, front to back: a larger read-ahead, and no need to keep it.
    ::posix_fadvise(image.descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
    FImage = std::make_unique<Files::RegularFile>(std::move(image));
    return ErrorCodes::resOK;
}

EResult OperationBackupRestore::refuseImage(EResult result, const Files::RegularFile& image)
{
    return refuseImage(result, problemOf(image, result), image.kind());
}

EResult OperationBackupRestore::refuseImage(EResult result, FileProblem problem, Files::EFileKind kind)
{
    OperationStatus status = getStatus();
    nameImage(status, problem, kind);
    setStatus(status);
    return result;
}

void OperationBackupRestore::nameImage(OperationStatus& status, FileProblem problem, Files::EFileKind kind) const
{
    // The result alone would blame a setting (resInvalidParameter), the
    // device (resAccessDenied, resIOError) or a name to check, and would not
    // say which file: the row names the image and what kept it from use.
    status.file = fileName;
    status.fileKind = kind;
    status.fileProblem = problem;
}

uint32_t OperationBackupRestore::blocksOf(uint64_t index) const
{
    const uint64_t first = index * blocksPerRequest;
    return static_cast<uint32_t>(std::min<uint64_t>(blocksPerRequest, FBlockCount - std::min(first, FBlockCount)));
}

const ReadAhead::Request* OperationBackupRestore::takeRequest(ReadAhead::Reader read)
{
    if (!FAhead.running())
    {
        const uint64_t requests = (FBlockCount + blocksPerRequest - 1) / blocksPerRequest;
        if (!FAhead.start(requests, std::move(read)))
            return nullptr;
    }
    const ReadAhead::Request* request = FAhead.take();
    if (!request || request->index * blocksPerRequest != FPosition)
    {
        LOG_OBJECT(Log::levError, "OperationBackupRestore::tick")
            << "no request read ahead at block " << FPosition << " of " << FBlockCount;
        return nullptr;
    }
    return request;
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

void OperationBackupRestore::ticksEnded()
{
    FAhead.stop();
}

void OperationBackupRestore::end()
{
    // The reading may use the image, or the device the worker is to close.
    FAhead.stop();
    FImage.reset();
    // A backup that did not get to its commit leaves the old image whole.
    if (FWriter)
        FWriter->abandon();
    FWriter.reset();
}

void OperationBackupRestore::releaseRetired()
{
    FRetired.reset();
}

OperationBackup::OperationBackup(const std::string& deviceIdentifier)
    : OperationBackupRestore(okRepairBackup, deviceIdentifier)
{
}

bool OperationBackup::tick(int device)
{
    const ReadAhead::Request* request = takeRequest([this, device](uint64_t index, DevOp::AlignedBuffer& buffer) {
        // Cancel, and a medium changed under the descriptor, stop the
        // reading as they stop the ticks: between requests.
        if (cancelRequested())
            return ErrorCodes::resCancelled;
        if (!confirmMedium())
            return ErrorCodes::resNotReady;
        return doRead(device, index * blocksPerRequest, blocksOf(index), buffer);
    });
    // Taken after the request: the reading may have named a changed medium.
    OperationStatus status = getStatus();
    if (!request)
    {
        status.result = ErrorCodes::resInternalError;
        setStatus(status);
        return false;
    }
    const uint32_t count = blocksOf(request->index);
    addTransferTime(request->durationUS);
    if (request->result != ErrorCodes::resOK)
    {
        // The image holds the blocks before the failed request, and the
        // snapshot says no more.
        status.elapsedUS = elapsedUS();
        status.result = request->result;
        setStatus(status);
        return false;
    }
    bool written = FWriter->append(request->buffer->data(), size_t{count} * FBlockSize, writeImagePiece);
    const bool whole = FPosition + count >= FBlockCount;
    // An image of a medium changed under the run is no copy of the device
    // chosen: its temporary goes in end().
    if (written && whole && !confirmMedium())
        return false;
    if (written && whole)
    {
        written = FWriter->commit();
        if (written)
            noteKept();
    }
    if (!written)
    {
        const int error = errno;
        // The folder renamed or removed meanwhile: the commit refused to
        // put the image anywhere else, and its temporary went with the
        // folder.
        if (whole && !FWriter->folderInPlace())
        {
            LOG_OBJECT(Log::levError, "OperationBackup::tick")
                << "the folder " << FWriter->folder() << " of " << fileName
                << " was moved or removed while the image was written; nothing was kept";
            status.result = ErrorCodes::resDirectoryNotFound;
        }
        else
        {
            LOG_OBJECT(Log::levError, "OperationBackup::tick")
                << (whole ? "cannot complete " : "cannot write ") << fileName << ": " << Utils::errnoText(error);
            status.result = ErrorCodes::mapErrno(error);
        }
        setStatus(status);
        return false;
    }
    // Only what the image holds counts as copied.
    publishTransfer(status, count, ErrorCodes::resOK);
    return !whole;
}

OperationRestore::OperationRestore(const std::string& deviceIdentifier)
    : OperationBackupRestore(okRepairRestore, deviceIdentifier)
{
}

bool OperationRestore::tick(int device)
{
    OperationStatus status = getStatus();
    const int image = FImage->descriptor();
    const ReadAhead::Request* request = takeRequest([this, image](uint64_t index, DevOp::AlignedBuffer& buffer) {
        if (cancelRequested())
            return ErrorCodes::resCancelled;
        const uint64_t bytes = uint64_t{blocksOf(index)} * FBlockSize;
        const auto start = static_cast<int64_t>(index * blocksPerRequest * FBlockSize);
        Platform::DeviceIo& io = Platform::deviceIo();
        uint8_t* data = buffer.data();
        const Utils::TransferOutcome outcome = Utils::transferFully(
            bytes, [&](uint64_t done, size_t piece) { return io.pread(image, data + done, piece, start + done); });
        if (outcome.transferred >= bytes)
            return ErrorCodes::resOK;
        LOG_OBJECT(Log::levError, "OperationRestore::tick")
            << "cannot read " << bytes << " bytes of " << fileName << " at " << start << ": "
            << (outcome.error ? Utils::errnoText(outcome.error) : std::string("the image ended early"));
        // An image that shrank since begin simply ends: no system error.
        return outcome.error ? ErrorCodes::mapErrno(outcome.error) : ErrorCodes::resEndOfFile;
    });
    if (!request)
    {
        status.result = ErrorCodes::resInternalError;
        setStatus(status);
        return false;
    }
    const uint32_t count = blocksOf(request->index);
    if (request->result != ErrorCodes::resOK)
    {
        status.result = request->result;
        nameImage(status, request->result == ErrorCodes::resEndOfFile ? fpTooSmall : fpReadError, Files::fkRegular);
        setStatus(status);
        return false;
    }
    startClock();
    const EResult written = doWrite(device, FPosition, count, *request->buffer);
    stopClock();
    publishTransfer(status, count, written);
    return written == ErrorCodes::resOK && FPosition < FBlockCount;
}

} // namespace Operations
