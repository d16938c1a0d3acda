// One wipe, backup or restore of ours on a whole disk, as the worker runs it
// (at its priority): the disk's wrapper from a rescan with loop devices
// included, begin (which opens the image), the node opened unbuffered with
// writes O_DSYNC, Running, tick until done, end, the node closed with its
// fsync.
//
//   kiv_bench_repair backup|restore|wipe-zero|wipe-random NODE [IMAGE]
//
// Prints "bytes= wall_us=": the device's size and the wall-clock time from
// the image's opening to the device's closing, the image's fsync and rename
// included; the replaced image is let go after that, as the worker lets it
// go after announcing the finish.

#include "app/Operation/KIVDevice.h"
#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationThread.h"
#include "app/Operation/OperationWipe.h"
#include "core/Log.h"
#include "core/TimeValues.h"
#include "devices/Linux/DeviceAccess.h"
#include "devices/PhysicalDevice.h"
#include "tools/bench-io/BenchDisk.h"

#include <cstdio>
#include <memory>
#include <string>

namespace
{

using namespace Operations;
using Devices::Linux::closeRunDevice;
using Devices::Linux::openRunDevice;

std::unique_ptr<OperationIO> makeOperation(const std::string& kind, const std::string& identifier,
                                           const std::string& image)
{
    if (kind == "backup" || kind == "restore")
    {
        std::unique_ptr<OperationBackupRestore> copy;
        if (kind == "backup")
            copy = std::make_unique<OperationBackup>(identifier);
        else
            copy = std::make_unique<OperationRestore>(identifier);
        copy->fileName = image;
        return copy;
    }
    if (kind == "wipe-zero" || kind == "wipe-random")
    {
        auto wipe = std::make_unique<OperationWipe>(identifier);
        wipe->method = kind == "wipe-zero" ? wmZero : wmRandom;
        return wipe;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf(stderr, "usage: kiv_bench_repair backup|restore|wipe-zero|wipe-random NODE [IMAGE]\n");
        return 2;
    }
    Log::globalMinimumLevel = Log::levWarning;
    const std::string node = argv[2];
    Devices::Linux::DeviceManagerImpl manager;
    Devices::PhysicalDevice* disk = findBenchDisk(manager, node, "kiv_bench_repair");
    if (!disk)
        return 1;
    KIVPhysicalDevice wrapper(disk);
    std::unique_ptr<OperationIO> run = makeOperation(argv[1], wrapper.getIdentifier(), argc == 4 ? argv[3] : "");
    if (!run)
    {
        std::fprintf(stderr, "kiv_bench_repair: %s is no repair run\n", argv[1]);
        return 2;
    }
    OperationThread::yieldToTheGui();
    const bool write = isWriteKind(run->getKind());
    const uint64_t started = Utils::monotonicMicroseconds();
    ErrorCodes::EResult result = run->begin(&wrapper);
    int fd = -1;
    if (result == ErrorCodes::resOK)
        result = openRunDevice(wrapper.getPath(), write, fd);
    if (result == ErrorCodes::resOK)
    {
        OperationStatus status = run->getStatus();
        status.state = osRunning;
        run->setStatus(status);
        while (run->tick(fd))
        {
        }
        run->ticksEnded();
        result = run->getStatus().result;
    }
    run->end();
    const ErrorCodes::EResult closed = closeRunDevice(fd, write);
    const uint64_t wallUS = Utils::monotonicMicroseconds() - started;
    // As the worker does once the finish is announced: outside the run.
    run->releaseRetired();
    if (result == ErrorCodes::resOK)
        result = closed;
    if (result != ErrorCodes::resOK)
    {
        std::fprintf(stderr, "kiv_bench_repair: the run failed: %s\n", ErrorCodes::resultName(result));
        return 1;
    }
    std::printf("bytes=%llu wall_us=%llu\n",
                static_cast<unsigned long long>(wrapper.getBlockCount() * wrapper.getBlockSize()),
                static_cast<unsigned long long>(wallUS));
    return 0;
}
