#include "core/File.h"

#include "core/DescriptorSize.h"
#include "core/FullTransfer.h"
#include "core/ObjectDescriber.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files
{

File::File(std::string path) : FPath(std::move(path))
{
}

File::~File()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

bool File::fail(int error)
{
    FLastError = static_cast<uint32_t>(error);
    return false;
}

// Sets EINVAL and answers true when the file is closed.
bool File::refuseUnlessOpen()
{
    if (FHandle >= 0)
        return false;
    FLastError = EINVAL;
    return true;
}

bool File::openHandle(int flags, bool exclusive, bool emptyIt)
{
    if (FHandle >= 0)
        return fail(EINVAL);
    const int handle = ::open(FPath.c_str(), flags | O_CLOEXEC, 0666);
    if (handle < 0)
        return fail(errno);
    return claim(handle, exclusive, emptyIt);
}

// Takes an open descriptor as the file's once its lock is held; closes it otherwise.
bool File::claim(int handle, bool exclusive, bool emptyIt)
{
    int error = 0;
    struct stat status{};
    if (::fstat(handle, &status) != 0)
        error = errno;
    else if (S_ISDIR(status.st_mode))
        error = EISDIR;
    else if (::flock(handle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
    {
        if (errno == EWOULDBLOCK)
            error = EBUSY;
        else if (exclusive)
            error = errno;
        // A file system without locks cannot refuse a shared open either.
    }
    // Emptied only once the claim is held, so a refused create loses nothing.
    if (error == 0 && emptyIt && S_ISREG(status.st_mode) && ::ftruncate(handle, 0) != 0)
        error = errno;
    if (error != 0)
    {
        ::close(handle);
        return fail(error);
    }
    FHandle = handle;
    FLastError = 0;
    return true;
}

bool File::create(bool exclusive)
{
    if (!openHandle(O_RDWR | O_CREAT, exclusive, true))
        return false;
    FWritable = true;
    return true;
}

bool File::open(bool writable, bool exclusive)
{
    if (!openHandle(writable ? O_RDWR : O_RDONLY, exclusive, false))
        return false;
    FWritable = writable;
    return true;
}

ErrorCodes::EResult File::openRegular(const RegularFileRule& rule, const char* caller, std::string* problem)
{
    if (FHandle >= 0)
    {
        fail(EINVAL);
        return ErrorCodes::resInvalidParameter;
    }
    RegularFileRule reading = rule;
    reading.access = O_RDONLY;
    RegularFile regular;
    const ErrorCodes::EResult opened = openRegularFile(FPath, reading, caller, regular);
    if (!regular.isOpen())
    {
        if (problem)
            *problem = regular.problem();
        if (opened == ErrorCodes::resOK)
            fail(ENOENT);
        else if (regular.kind() != fkRegular && regular.kind() != fkMissing)
            fail(EINVAL);
        else if (regular.size() > rule.maxBytes)
            fail(EFBIG);
        else
            fail(regular.error() != 0 ? regular.error() : EIO);
        return opened;
    }
    if (!claim(regular.release(), false, false))
        return ErrorCodes::mapErrno(static_cast<int>(FLastError));
    FWritable = false;
    return ErrorCodes::resOK;
}

void File::close()
{
    if (FHandle < 0)
    {
        FLastError = EBADF;
        return;
    }
    ::close(FHandle);
    FHandle = -1;
    FLastError = 0;
}

void File::flush()
{
    if (FHandle >= 0)
        ::fdatasync(FHandle);
}

bool File::remove()
{
    if (FHandle >= 0)
        return fail(EINVAL);
    if (::unlink(FPath.c_str()) != 0)
        return fail(errno);
    FLastError = 0;
    return true;
}

bool File::seekTo(uint64_t position)
{
    if (position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return fail(EINVAL);
    return seek(static_cast<int64_t>(position), Utils::seekFromBegin) == static_cast<int64_t>(position);
}

uint32_t File::read(void* buffer, uint32_t count)
{
    if (refuseUnlessOpen())
        return 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    const Utils::TransferOutcome outcome = Utils::transferFully(
        count, [&](uint64_t done, size_t piece) { return ::read(FHandle, bytes + done, piece); });
    FLastError = static_cast<uint32_t>(outcome.error);
    return static_cast<uint32_t>(outcome.transferred);
}

uint32_t File::write(const void* buffer, uint32_t count)
{
    if (refuseUnlessOpen())
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const Utils::TransferOutcome outcome = Utils::transferFully(
        count, [&](uint64_t done, size_t piece) { return ::write(FHandle, bytes + done, piece); });
    // A write that moved nothing without an error is still a failure.
    FLastError = static_cast<uint32_t>(outcome.error != 0 || outcome.transferred == count ? outcome.error : EIO);
    return static_cast<uint32_t>(outcome.transferred);
}

int64_t File::tell()
{
    return seek(0, Utils::seekFromCurrent);
}

int64_t File::size()
{
    if (refuseUnlessOpen())
        return -1;
    const int64_t result = descriptorSize(FHandle);
    FLastError = result < 0 ? static_cast<uint32_t>(errno) : 0;
    return result;
}

int64_t File::seek(int64_t offset, int whence)
{
    if (refuseUnlessOpen())
        return -1;
    int systemWhence = SEEK_SET;
    switch (whence)
    {
    case Utils::seekFromBegin: systemWhence = SEEK_SET; break;
    case Utils::seekFromCurrent: systemWhence = SEEK_CUR; break;
    case Utils::seekFromEnd: systemWhence = SEEK_END; break;
    default: FLastError = EINVAL; return -1;
    }
    const off_t result = ::lseek(FHandle, offset, systemWhence);
    FLastError = result < 0 ? static_cast<uint32_t>(errno) : 0;
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

bool File::truncate(uint64_t newSize)
{
    if (refuseUnlessOpen())
        return false;
    if (!seekTo(newSize))
        return false;
    if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
        return fail(errno);
    FLastError = 0;
    return true;
}

void File::describe(ObjectDescriber& d) const
{
    RandomAccessStream::describe(d);
    d.field("FLastError", FLastError);
    d.field("FWritable", FWritable);
    d.field("FPath", FPath);
    d.field("FHandle", FHandle);
}

} // namespace Files
