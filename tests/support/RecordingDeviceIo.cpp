#include "tests/support/RecordingDeviceIo.h"

#include "tests/support/DeviceSimulator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>

namespace TestSupport
{

int answerAsDiskOfSize(unsigned long request, void* argument, uint64_t bytes)
{
    switch (request)
    {
    case BLKGETSIZE64:
        *static_cast<uint64_t*>(argument) = bytes;
        return 0;
    case BLKSSZGET:
        *static_cast<int*>(argument) = 512;
        return 0;
    default:
        return -ENOTTY;
    }
}

int64_t RecordingDeviceIo::note(const Event& call)
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FEvents.push_back(call);
    }
    // Outside the lock: a script may wait, or make device calls of its own.
    return FScript ? FScript(call) : passOn;
}

std::string RecordingDeviceIo::pathOf(int fd) const
{
    return openingOf(fd).first;
}

std::pair<std::string, int> RecordingDeviceIo::openingOf(int fd) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FOpen.find(fd);
    if (found == FOpen.end())
        return {"?", 0};
    const auto opening = FOpenings.find(fd);
    return {found->second, opening == FOpenings.end() ? 0 : opening->second};
}

int RecordingDeviceIo::open(const std::string& path, int flags)
{
    const bool writesOrClaims = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_EXCL | O_TRUNC)) != 0;
    const bool foreign = FBackend == beGuardedKernel && writesOrClaims && FOwnNodes.count(path) == 0;
    int fd = -EACCES;
    if (!foreign)
    {
        int opening = 0;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            opening = FOpenCounts[path] + 1;
        }
        const int64_t answer = FScript ? FScript(Event{evOpen, path, flags, 0, 0, opening}) : passOn;
        if (answer < 0)
            fd = static_cast<int>(answer);
        else
            fd = FBackend == beMemory ? memoryDescriptor : SystemDeviceIo::open(path, flags);
    }
    std::lock_guard<std::mutex> lock(FMutex);
    // Counted again under the lock: another thread may have opened the node
    // since the script was asked.
    const int opening = fd >= 0 ? ++FOpenCounts[path] : 0;
    FEvents.push_back({fd >= 0 ? evOpen : evRefusedOpen, path, flags, 0, 0, opening});
    if (foreign)
        FRefusedForeignOpens.insert(path);
    if (fd >= 0)
    {
        FOpen[fd] = path;
        FOpenings[fd] = opening;
        FOpened.insert(path);
    }
    return fd;
}

int RecordingDeviceIo::close(int fd)
{
    const int64_t answer = note({evClose, pathOf(fd)});
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FOpen.erase(fd);
        FOpenings.erase(fd);
    }
    // The descriptor goes whatever the script answers, as the kernel's does.
    const int closed = FBackend == beMemory ? 0 : SystemDeviceIo::close(fd);
    return answer < 0 ? static_cast<int>(answer) : closed;
}

int RecordingDeviceIo::ioctl(int fd, unsigned long request, void* argument)
{
    const auto [path, opening] = openingOf(fd);
    const int64_t answer = note({evIoctl, path, static_cast<int>(request), 0, 0, opening, argument});
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FRequests.push_back(request);
        if (isPassThrough(request))
            FPassThrough.push_back(path);
    }
    if (answer < 0)
        return static_cast<int>(answer);
    if (answer == filledIn)
        return 0;
    if (isPassThrough(request))
        return -ENOTTY;
    if (FBackend == beMemory)
        return answerAsDiskOfSize(request, argument, FData.size());
    return SystemDeviceIo::ioctl(fd, request, argument);
}

int RecordingDeviceIo::fstat(int fd, struct stat& status)
{
    const auto [path, opening] = openingOf(fd);
    const int64_t answer = note({evStat, path, 0, 0, 0, opening, &status});
    if (answer < 0)
        return static_cast<int>(answer);
    if (answer == filledIn)
        return 0;
    return SystemDeviceIo::fstat(fd, status);
}

int64_t RecordingDeviceIo::pread(int fd, void* buffer, size_t size, int64_t offset)
{
    return transfer(false, fd, buffer, size, offset);
}

int64_t RecordingDeviceIo::pwrite(int fd, const void* buffer, size_t size, int64_t offset)
{
    return transfer(true, fd, const_cast<void*>(buffer), size, offset);
}

int64_t RecordingDeviceIo::transfer(bool write, int fd, void* buffer, size_t size, int64_t offset)
{
    if (write && FKeepWrites)
    {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        std::lock_guard<std::mutex> lock(FMutex);
        FWrites.emplace_back(bytes, bytes + size);
    }
    const int64_t answer = note({write ? evWrite : evRead, pathOf(fd), 0, offset, size});
    if (answer < 0)
        return answer;
    size_t count = std::min(size, static_cast<size_t>(std::min<uint64_t>(answer, SIZE_MAX)));
    // Beside a device in memory, a file the code under test opened itself
    // (a backup's image) is the kernel's.
    if (FBackend != beMemory || fd != memoryDescriptor)
        return write ? SystemDeviceIo::pwrite(fd, buffer, count, offset) : SystemDeviceIo::pread(fd, buffer, count, offset);
    if (offset < 0 || static_cast<uint64_t>(offset) >= FData.size())
        return 0;
    count = std::min(count, FData.size() - static_cast<size_t>(offset));
    if (write)
        std::memcpy(FData.data() + offset, buffer, count);
    else
        std::memcpy(buffer, FData.data() + offset, count);
    return static_cast<int64_t>(count);
}

int RecordingDeviceIo::fsync(int fd)
{
    const int64_t answer = note({evFsync, pathOf(fd)});
    if (answer < 0)
        return static_cast<int>(answer);
    return FBackend == beMemory ? 0 : SystemDeviceIo::fsync(fd);
}

int RecordingDeviceIo::syncFileRange(int fd, int64_t offset, int64_t bytes, unsigned flags)
{
    const int64_t answer =
        note({evSyncRange, pathOf(fd), static_cast<int>(flags), offset, static_cast<size_t>(std::max<int64_t>(bytes, 0))});
    if (answer < 0)
        return static_cast<int>(answer);
    if (FBackend == beMemory && fd == memoryDescriptor)
        return 0;
    return SystemDeviceIo::syncFileRange(fd, offset, bytes, flags);
}

std::vector<int> RecordingDeviceIo::opensOf(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    std::vector<int> flags;
    for (const Event& e : FEvents)
        if (e.event == evOpen && e.path == path)
            flags.push_back(e.flags);
    return flags;
}

std::vector<int> RecordingDeviceIo::attemptsOf(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    std::vector<int> flags;
    for (const Event& e : FEvents)
        if ((e.event == evOpen || e.event == evRefusedOpen) && e.path == path)
            flags.push_back(e.flags);
    return flags;
}

int RecordingDeviceIo::first(EEvent event, const std::string& path) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    for (size_t i = 0; i < FEvents.size(); ++i)
        if (FEvents[i].event == event && (path.empty() || FEvents[i].path == path))
            return static_cast<int>(i);
    return -1;
}

int RecordingDeviceIo::last(EEvent event, const std::string& path) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    for (size_t i = FEvents.size(); i-- > 0;)
        if (FEvents[i].event == event && (path.empty() || FEvents[i].path == path))
            return static_cast<int>(i);
    return -1;
}

int RecordingDeviceIo::count(EEvent event, const std::string& path) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    int n = 0;
    for (const Event& e : FEvents)
        n += e.event == event && (path.empty() || e.path == path);
    return n;
}

std::vector<RecordingDeviceIo::Transfer> RecordingDeviceIo::transfers() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    std::vector<Transfer> moved;
    for (const Event& e : FEvents)
        if (e.event == evRead || e.event == evWrite)
            moved.push_back({e.event == evWrite, e.offset, e.size});
    return moved;
}

} // namespace TestSupport
