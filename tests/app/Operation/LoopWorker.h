#pragma once

// Operations run through the real worker and manager on loop devices the
// tests attach, listed by the real device manager (loop devices included).

#include "app/Operation/KIVDevice.h"
#include "app/Operation/OperationManager.h"
#include "devices/DeviceTypes.h"
#include "tests/app/Operation/QuietListener.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/PartitionedLoop.h"
#include "tests/support/PrivateMounts.h"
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
class StopAfterFailedCopy : public QuietListener
{
public:
    bool onOperationFinished(Operations::Operation& operation) override;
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

using TestSupport::PartitionedLoop;
// The usual two partitions over an image of patterned bytes, so that a test
// sees every byte a run changed.
PartitionedLoop::Layout patternedLayout();

// An ext4 file system on the node mounted on a folder for the scope;
// unmounted again (if still mounted) at the end. The mount lies in a mount
// namespace of the calling thread's own (PrivateMountNamespace), so that a
// copy elsewhere never keeps the volume claimed after a run unmounted it:
// the workers and processes that see it are started after it.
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
    TestSupport::PrivateMountNamespace FNamespace; // left last, after the unmount
    std::string FNode;
    std::string FMountPoint;
    bool FMounted = false;
    int FBusy = -1;
};

} // namespace OperationTests
