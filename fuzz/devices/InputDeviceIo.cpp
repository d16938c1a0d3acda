/*
 * Takes over the process's device calls for as long as an object of the class lives. All answers
 * are drawn from one byte stream with a single read position, so each call's outcome depends on
 * how much the calls before it consumed. Open records a path under a new descriptor, and the calls
 * that query or read a descriptor look it up there before they touch the stream. Writes and
 * flushes end the run.
 */
#include "fuzz/devices/InputDeviceIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <linux/fs.h>
#include <linux/hdreg.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/sysmacros.h>

namespace FuzzSupport
{

namespace
{
// The errors a kernel gives device calls, picked by the input.
constexpr int errors[] = {EIO, ENOTTY, EINVAL, EACCES, ENOMEDIUM, EBUSY, ENXIO, EOPNOTSUPP};
// The driver status that says the sense buffer was filled.
constexpr uint16_t driverSense = 0x08;
} // namespace

// FPrevious is declared last, so the other members are already initialised when the object is
// installed. The slash that ends FDevDir keeps a sibling such as <root>/device from matching.
InputDeviceIo::InputDeviceIo(std::string root)
    : FDevDir(std::move(root) + "/dev/"), FPrevious(Platform::installDeviceIo(this))
{
}

// Puts back what the constructor found, so nested objects have to be destroyed in reverse order of
// construction.
InputDeviceIo::~InputDeviceIo()
{
    Platform::installDeviceIo(FPrevious);
}

// Keeps the pointer without copying, so the data has to outlive the calls it answers. Open
// descriptors and device numbers are left as they were.
void InputDeviceIo::setAnswers(const uint8_t* data, size_t size)
{
    FData = data;
    FSize = size;
    FPosition = 0;
}

void InputDeviceIo::setNumber(const std::string& path, unsigned major, unsigned minor)
{
    FNumbers[path] = {major, minor};
}

// The zero given after the end is what makes an exhausted input succeed, since failure() reads it
// as no error.
uint8_t InputDeviceIo::next()
{
    return FPosition < FSize ? FData[FPosition++] : 0;
}

// Most significant byte first: 00 00 02 00 gives 512.
uint32_t InputDeviceIo::next32()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | next();
    return value;
}

// FPosition never passes FSize, so the subtraction cannot wrap. Bytes of the target beyond the
// returned count keep their old content.
size_t InputDeviceIo::take(void* out, size_t size)
{
    const size_t count = std::min(size, FSize - FPosition);
    if (count)
        std::memcpy(out, FData + FPosition, count);
    FPosition += count;
    return count;
}

// Only 16 of the 256 byte values fail, so most calls get through. The low three bits pick the
// error: 0xF2 gives errors[2], EINVAL. One byte is used up either way.
int InputDeviceIo::failure()
{
    const uint8_t choice = next();
    return choice >= 0xF0 ? errors[choice & 7] : 0;
}

// Judges the path's text alone and resolves no links. The size test keeps the subtraction from
// wrapping on paths shorter than three characters.
void InputDeviceIo::checkInside(const std::string& path) const
{
    const bool inside = path.compare(0, FDevDir.size(), FDevDir) == 0 && path.find("/../") == std::string::npos &&
                        (path.size() < 3 || path.compare(path.size() - 3, 3, "/..") != 0);
    if (!inside)
    {
        std::fprintf(stderr, "device call outside the machine's tree: %s\n", path.c_str());
        std::abort();
    }
}

int InputDeviceIo::open(const std::string& path, int)
{
    // Checked before the input can choose a failure, so a stray path is reported even where the
    // open would have failed.
    checkInside(path);
    if (const int error = failure())
        return -error;
    // Numbers only go up and are not reused, so a descriptor used after its close gets EBADF
    // instead of another node's answers.
    const int fd = FNextDescriptor++;
    FOpen[fd] = path;
    return fd;
}

int InputDeviceIo::close(int fd)
{
    return FOpen.erase(fd) ? 0 : -EBADF;
}

int InputDeviceIo::ioctl(int fd, unsigned long request, void* argument)
{
    if (!FOpen.count(fd))
        return -EBADF;
    if (const int error = failure())
        return -error;
    if (request == SG_IO)
    {
        auto* header = static_cast<sg_io_hdr_t*>(argument);
        if (header->interface_id != 'S' || !header->cmdp || header->cmd_len < 6 || header->cmd_len > 16)
            return -EINVAL;
        // The order and number of bytes taken here are the format of the stored answer seeds: one
        // byte each for failure, status, host, driver and sense length, two for the data length,
        // then the data. Changing them shifts the meaning of everything that follows.
        header->status = next();
        header->masked_status = static_cast<uint8_t>(header->status >> 1);
        header->msg_status = 0;
        header->host_status = next() >= 0xC0 ? next() : 0;
        header->driver_status = next() >= 0xC0 ? next() : 0;
        header->sb_len_wr = 0;
        header->info = 0;
        if (header->sbp && header->mx_sb_len)
        {
            // Limited by the caller's buffer size and again by what input is left, so the length
            // reported is what was really copied.
            header->sb_len_wr = static_cast<uint8_t>(take(header->sbp, std::min<size_t>(next(), header->mx_sb_len)));
            if (header->sb_len_wr)
                header->driver_status |= driverSense;
        }
        // Starts as if nothing was transferred; the branches below lower it. With 512 bytes copied
        // of 4096 asked for, 3584 remain.
        header->resid = static_cast<int>(header->dxfer_len);
        if (header->dxfer_direction == SG_DXFER_FROM_DEV && header->dxferp)
        {
            const size_t wanted = std::min<size_t>(header->dxfer_len, (size_t{next()} << 8) | next());
            const size_t copied = take(header->dxferp, wanted);
            header->resid = static_cast<int>(header->dxfer_len - copied);
        }
        else if (header->dxfer_direction == SG_DXFER_TO_DEV)
        {
            header->resid = 0;
        }
        header->duration = 1;
        return 0;
    }
    if (request == HDIO_DRIVE_TASK)
    {
        take(argument, 7);
        return 0;
    }
    if (request == HDIO_DRIVE_CMD)
    {
        auto* args = static_cast<uint8_t*>(argument);
        // The caller sized the buffer by the sector count it asked for.
        const size_t sectors = args[3];
        // The fourth byte, the sector count, is left as the caller set it. A count of 1 puts up to
        // 512 bytes of data at args[4] onwards.
        take(args, 3);
        take(args + 4, sectors * 512);
        return 0;
    }
    if (request == NVME_IOCTL_ADMIN_CMD)
    {
        auto* command = static_cast<nvme_admin_cmd*>(argument);
        command->result = next32();
        if (command->addr && command->data_len)
            take(reinterpret_cast<void*>(static_cast<uintptr_t>(command->addr)), command->data_len);
        // An NVMe status instead of success, now and then.
        const uint8_t status = next();
        // A positive result, which callers can tell from a negative errno: 0xE1 returns 0x40E1.
        return status >= 0xE0 ? 0x4000 | status : 0;
    }
    switch (request)
    {
    case BLKGETSIZE64:
    {
        uint64_t bytes = (uint64_t{next32()} << 32) | next32();
        std::memcpy(argument, &bytes, sizeof bytes);
        return 0;
    }
    case BLKSSZGET:
    case BLKPBSZGET:
    case BLKROGET:
    case BLKIOMIN:
    case BLKIOOPT:
    case BLKALIGNOFF:
    {
        // The full 32 bits are used, so callers also meet zero, absurdly large and negative sizes.
        const int value = static_cast<int>(next32());
        std::memcpy(argument, &value, sizeof value);
        return 0;
    }
    default:
        return -ENOTTY;
    }
}

// A number set for the path wins and takes no input; otherwise major and minor are one input byte
// each, 0 to 255. Every node appears as a block device.
int InputDeviceIo::fstat(int fd, struct stat& status)
{
    const auto open = FOpen.find(fd);
    if (open == FOpen.end())
        return -EBADF;
    if (const int error = failure())
        return -error;
    status = {};
    status.st_mode = S_IFBLK | 0660;
    const auto number = FNumbers.find(open->second);
    if (number != FNumbers.end())
        status.st_rdev = makedev(number->second.first, number->second.second);
    else
        status.st_rdev = makedev(next(), next());
    return 0;
}

int InputDeviceIo::statvfs(const std::string&, struct statvfs& status)
{
    // Asked of mount points, which may lie anywhere.
    if (const int error = failure())
        return -error;
    // Only the block sizes are filled in, so the file system reports zero blocks in total and
    // free.
    status = {};
    status.f_bsize = status.f_frsize = 4096;
    return 0;
}

// The offset is only checked for its sign: reading the same place twice goes on through the input
// and may give different bytes.
int64_t InputDeviceIo::pread(int fd, void* buffer, size_t size, int64_t offset)
{
    if (!FOpen.count(fd))
        return -EBADF;
    if (offset < 0)
        return -EINVAL;
    if (const int error = failure())
        return -error;
    // A short read now and then; an input that ran out is the device's end.
    return static_cast<int64_t>(take(buffer, std::min<size_t>(size, (size_t{next()} << 12) | next())));
}

int64_t InputDeviceIo::pwrite(int fd, const void*, size_t, int64_t)
{
    // Discovery and identification never write.
    std::fprintf(stderr, "write to descriptor %d\n", fd);
    // Aborts instead of returning an error, which a caller could handle without anyone noticing
    // the attempt.
    std::abort();
}

int InputDeviceIo::fsync(int fd)
{
    // Nothing written, nothing to flush: discovery never asks.
    std::fprintf(stderr, "flush of descriptor %d\n", fd);
    std::abort();
}

int InputDeviceIo::syncFileRange(int fd, int64_t, int64_t, unsigned)
{
    std::fprintf(stderr, "write-out of descriptor %d\n", fd);
    std::abort();
}

} // namespace FuzzSupport
