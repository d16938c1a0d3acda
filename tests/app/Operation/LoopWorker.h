#pragma once

// Operations run through the real worker and manager on loop devices the
// tests attach, listed by the real device manager (loop devices included).

#include "app/KIVDevice.h"
#include "app/Operation/OperationManager.h"
#include "devices/DeviceTypes.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Devices
{
class DeviceManager;
}

namespace OperationTests
{

class LoopWorker
{
public:
    LoopWorker();
    ~LoopWorker();
    LoopWorker(const LoopWorker&) = delete;
    LoopWorker& operator=(const LoopWorker&) = delete;

    // Rescans and gives the wrapper of the listed device with that node and
    // class; null when the device manager does not list it. Wrappers made
    // before follow the rescan.
    KIVDevice* device(const std::string& node, Devices::EDeviceClass deviceClass);

    // Takes ownership; the operation works on `device`.
    template <class Leaf>
    Leaf* add(KIVDevice* device)
    {
        auto* operation = new Leaf(device->getIdentifier());
        FManager.add(operation);
        return operation;
    }

    // Starts the run and ticks the manager like the controller's timer until
    // the worker has ended; false when it did not end in time.
    bool run(std::chrono::milliseconds limit = std::chrono::seconds(120));

    Operations::OperationManager& manager() { return FManager; }

private:
    TestSupport::ScopedEnvironment FIncludeLoop{"KIVAPX_INCLUDE_LOOP", "1"};
    std::unique_ptr<Devices::DeviceManager> FDevices;
    std::map<std::string, std::unique_ptr<KIVDevice>> FWrappers;
    Operations::OperationManager FManager;
};

// The main window's rule: a backup or restore that did not end with resOK
// stops the rest of the run.
class StopAfterFailedCopy : public Operations::OperationManagerEventHandler
{
public:
    void onOperationAdded(Operations::Operation&) override {}
    void onOperationRemoved(Operations::Operation&) override {}
    void onOperationProgress(Operations::Operation&) override {}
    bool onOperationFinished(Operations::Operation& operation) override;
    bool onOperationStarted(Operations::Operation&) override { return true; }
    void onAllOperationsFinished() override {}
};

// The same, and a call at each progress of a run (to press Cancel).
class ProgressHook : public StopAfterFailedCopy
{
public:
    void onOperationProgress(Operations::Operation& operation) override
    {
        if (FHook)
            FHook(operation);
    }
    std::function<void(Operations::Operation&)> FHook;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// Bytes of a pattern no wipe or format writes by chance.
std::string patternBytes(size_t size, uint8_t salt);
using TestSupport::folderEntries;
// The file with [begin, end) cut out.
std::string outside(const std::string& bytes, uint64_t begin, uint64_t end);

// A 64 MiB image with two primary partitions, attached with partition
// scanning, partition nodes made where none appeared.
class PartitionedLoop
{
public:
    // Sectors of 512 bytes: the first partition at 2048 for 32768, the
    // second at 34816 for 96256.
    static constexpr uint64_t firstStart = 2048 * 512ull;
    static constexpr uint64_t firstSize = 32768 * 512ull;
    static constexpr uint64_t secondStart = 34816 * 512ull;
    static constexpr uint64_t secondSize = 96256 * 512ull;

    explicit PartitionedLoop(const std::string& folder, const std::string& options = "");
    ~PartitionedLoop();

    bool available() const { return FReady; }
    const std::string& reason() const { return FReason; }
    const std::string& image() const { return FImage; }
    const std::string& disk() const { return FLoop->path(); }
    std::string partition(int number) const { return FLoop->path() + "p" + std::to_string(number); }

private:
    std::string FImage;
    std::unique_ptr<TestSupport::LoopDevice> FLoop;
    std::vector<std::string> FNodes;
    bool FReady = false;
    std::string FReason;
};

// An ext4 file system on the node mounted on a folder for the scope;
// unmounted again (if still mounted) at the end.
class MountedExt4
{
public:
    MountedExt4(const std::string& node, const std::string& mountPoint);
    ~MountedExt4();

    bool mounted() const { return FMounted; }
    // Whether the node is mounted on the folder now.
    bool stillMounted() const;
    // Keeps the volume busy: a file held open on it.
    bool makeBusy();
    // Whether the node still carries the ext4 file system (its magic).
    bool stillExt4() const;

private:
    std::string FNode;
    std::string FMountPoint;
    bool FMounted = false;
    int FBusy = -1;
};

} // namespace OperationTests
