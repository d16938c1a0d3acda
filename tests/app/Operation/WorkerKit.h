#pragma once

#include "app/KIVDevice.h"
#include "app/Operation/OperationManager.h"
#include "core/Thread.h"
#include "platform/DeviceIo.h"
#include "tests/app/ScriptedDevices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OperationTests
{

// The device calls of a run, in order, passed on to the kernel. Only the
// worker adds to it while a run goes; the test reads it after the run.
class DeviceEventLog : public Platform::SystemDeviceIo
{
public:
    enum EEvent
    {
        evOpen,
        evClose,
        evRead,
        evWrite,
        evIoctl,
    };
    struct Event
    {
        EEvent event;
        std::string path;
        int flags = 0; // open flags, or the ioctl request
    };
    // Before an open: 0 lets it through, a negative errno refuses it.
    using OpenScript = std::function<int(const std::string& path, int flags)>;

    int open(const std::string& path, int flags) override
    {
        if (FOpenScript)
            if (const int refused = FOpenScript(path, flags); refused < 0)
                return refused;
        const int fd = SystemDeviceIo::open(path, flags);
        if (fd >= 0)
        {
            FOpen[fd] = path;
            FEvents.push_back({evOpen, path, flags});
        }
        return fd;
    }
    int close(int fd) override
    {
        FEvents.push_back({evClose, pathOf(fd), 0});
        FOpen.erase(fd);
        return SystemDeviceIo::close(fd);
    }
    int ioctl(int fd, unsigned long request, void* argument) override
    {
        FEvents.push_back({evIoctl, pathOf(fd), static_cast<int>(request)});
        return SystemDeviceIo::ioctl(fd, request, argument);
    }
    int64_t pread(int fd, void* buffer, size_t size, int64_t offset) override
    {
        FEvents.push_back({evRead, pathOf(fd), 0});
        return SystemDeviceIo::pread(fd, buffer, size, offset);
    }
    int64_t pwrite(int fd, const void* buffer, size_t size, int64_t offset) override
    {
        FEvents.push_back({evWrite, pathOf(fd), 0});
        return SystemDeviceIo::pwrite(fd, buffer, size, offset);
    }

    // The flags of every open of the path, in order.
    std::vector<int> opensOf(const std::string& path) const
    {
        std::vector<int> flags;
        for (const Event& e : FEvents)
            if (e.event == evOpen && e.path == path)
                flags.push_back(e.flags);
        return flags;
    }
    // Index of the first event of that kind (on that path, when given); -1 for none.
    int first(EEvent event, const std::string& path = "") const
    {
        for (size_t i = 0; i < FEvents.size(); ++i)
            if (FEvents[i].event == event && (path.empty() || FEvents[i].path == path))
                return static_cast<int>(i);
        return -1;
    }
    int last(EEvent event, const std::string& path = "") const
    {
        for (size_t i = FEvents.size(); i-- > 0;)
            if (FEvents[i].event == event && (path.empty() || FEvents[i].path == path))
                return static_cast<int>(i);
        return -1;
    }
    int count(EEvent event, const std::string& path = "") const
    {
        int n = 0;
        for (const Event& e : FEvents)
            n += e.event == event && (path.empty() || e.path == path);
        return n;
    }

    std::vector<Event> FEvents;
    std::map<int, std::string> FOpen; // descriptors still open
    OpenScript FOpenScript;

private:
    std::string pathOf(int fd) const
    {
        const auto found = FOpen.find(fd);
        return found == FOpen.end() ? std::string("?") : found->second;
    }
};

// Disks and volumes as the application controller would list them, over
// device nodes the test names, with their wrappers; the worker finds them by
// identifier.
class WorkerDevices
{
public:
    KIVDevice& addVolume(const std::string& identifier, const std::string& node, uint64_t bytes)
    {
        auto volume = std::make_unique<AppTest::ScriptedLogicalDevice>();
        fill(volume->common, identifier, node, bytes);
        volume->manager = &FManager;
        FWrappers[identifier] = std::make_unique<KIVLogicalDevice>(volume.get());
        FManager.logical.push_back(std::move(volume));
        return *FWrappers[identifier];
    }
    // The volumes must be added first or later, by these identifiers.
    KIVDevice& addDisk(const std::string& identifier, const std::string& node, uint64_t bytes,
                       std::vector<std::string> volumes = {})
    {
        auto disk = std::make_unique<AppTest::ScriptedPhysicalDevice>();
        fill(disk->common, identifier, node, bytes);
        disk->volumes = std::move(volumes);
        disk->manager = &FManager;
        FWrappers[identifier] = std::make_unique<KIVPhysicalDevice>(disk.get());
        FManager.physical.push_back(std::move(disk));
        return *FWrappers[identifier];
    }
    KIVDevice* find(const std::string& identifier) const
    {
        const auto found = FWrappers.find(identifier);
        return found == FWrappers.end() ? nullptr : found->second.get();
    }
    Operations::OperationThread::DeviceResolver resolver() const
    {
        return [this](const Operations::Operation& o) { return find(o.getDeviceIdentifier()); };
    }

private:
    static void fill(AppTest::ScriptedCommon& common, const std::string& identifier, const std::string& node,
                     uint64_t bytes)
    {
        common.identifier = identifier;
        common.path = node;
        common.blockSize = 512;
        common.blockCount = bytes / 512;
        common.writeAccess = true;
    }

    AppTest::ScriptedDeviceManager FManager;
    std::map<std::string, std::unique_ptr<KIVDevice>> FWrappers;
};

// Ticks the manager like the controller's timer until the run is over.
inline void runToEnd(Operations::OperationManager& manager,
                     std::chrono::milliseconds patience = std::chrono::seconds(60))
{
    const auto limit = std::chrono::steady_clock::now() + patience;
    while (manager.isRunning() && std::chrono::steady_clock::now() < limit)
    {
        manager.tick();
        Threads::sleep(5);
    }
    ASSERT_FALSE(manager.isRunning()) << "the run did not end";
}

inline bool claims(int flags)
{
    return (flags & O_EXCL) != 0;
}

inline bool writesThrough(int flags)
{
    return (flags & O_ACCMODE) == O_RDWR && (flags & O_DIRECT) != 0 && (flags & O_DSYNC) == O_DSYNC;
}

} // namespace OperationTests
