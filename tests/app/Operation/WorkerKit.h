#pragma once

#include "app/Operation/KIVDevice.h"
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
    // The device is no longer listed: the worker finds no wrapper for it.
    void forget(const std::string& identifier) { FWrappers.erase(identifier); }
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
