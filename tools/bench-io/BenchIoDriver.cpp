// One benchmark run of ours on a device node, as the worker runs it (at its
// priority): the device's wrapper from a rescan with loop devices included,
// the node opened unbuffered (writes also O_DSYNC), begin, Running, tick
// until done, end.
//
//   kiv_bench_io KIND NODE BLOCKS_PER_REQUEST MAX_MB START [IOLOG]
//
// KIND is a benchmark kind (6 to 11). Prints "bytes= elapsed_us= wall_us=":
// the run's byte count and measured device time, and the wall-clock time of
// the tick loop. With IOLOG, the run's timed requests are written there as a
// fio iolog (version 2) for replaying the same offsets.

#include "app/Operation/KIVDevice.h"
#include "app/Operation/OperationThread.h"
#include "app/Operation/PatternOperations.h"
#include "core/Log.h"
#include "core/TimeValues.h"
#include "devices/Linux/DeviceAccess.h"
#include "devices/PhysicalDevice.h"
#include "platform/DeviceIo.h"
#include "tools/bench-io/BenchDisk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Operations;
using Devices::Linux::closeRunDevice;
using Devices::Linux::openRunDevice;

struct Request
{
    bool write;
    int64_t offset;
    size_t size;
};

// Notes each request's place; the transfers themselves are the system's.
class NotingDeviceIo : public Platform::SystemDeviceIo
{
public:
    int64_t pread(int fd, void* buffer, size_t size, int64_t offset) override
    {
        FRequests.push_back({false, offset, size});
        return SystemDeviceIo::pread(fd, buffer, size, offset);
    }
    int64_t pwrite(int fd, const void* buffer, size_t size, int64_t offset) override
    {
        FRequests.push_back({true, offset, size});
        return SystemDeviceIo::pwrite(fd, buffer, size, offset);
    }
    std::vector<Request> FRequests;
};

std::unique_ptr<OperationPatternIO> makeBenchmark(int kind, const std::string& identifier)
{
    switch (kind)
    {
    case okBenchmarkSequentialRead:
        return std::make_unique<OperationBenchmarkSequentialRead>(identifier);
    case okBenchmarkRandomRead:
        return std::make_unique<OperationBenchmarkRandomRead>(identifier);
    case okBenchmarkButterflyRead:
        return std::make_unique<OperationBenchmarkButterflyRead>(identifier);
    case okBenchmarkSequentialWrite:
        return std::make_unique<OperationBenchmarkSequentialWrite>(identifier);
    case okBenchmarkRandomWrite:
        return std::make_unique<OperationBenchmarkRandomWrite>(identifier);
    case okBenchmarkButterflyWrite:
        return std::make_unique<OperationBenchmarkButterflyWrite>(identifier);
    default:
        return nullptr;
    }
}

bool writeIolog(const std::string& path, const std::string& node, const std::vector<Request>& requests, size_t skip)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    std::fprintf(file, "fio version 2 iolog\n%s add\n%s open\n", node.c_str(), node.c_str());
    for (size_t i = skip; i < requests.size(); ++i)
        std::fprintf(file, "%s %s %lld %zu\n", node.c_str(), requests[i].write ? "write" : "read",
                     static_cast<long long>(requests[i].offset), requests[i].size);
    std::fprintf(file, "%s close\n", node.c_str());
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7)
    {
        std::fprintf(stderr, "usage: kiv_bench_io KIND NODE BLOCKS_PER_REQUEST MAX_MB START [IOLOG]\n");
        return 2;
    }
    Log::globalMinimumLevel = Log::levWarning;
    const int kind = std::atoi(argv[1]);
    const std::string node = argv[2];

    Devices::Linux::DeviceManagerImpl manager;
    Devices::PhysicalDevice* disk = findBenchDisk(manager, node, "kiv_bench_io");
    if (!disk)
        return 1;
    KIVPhysicalDevice wrapper(disk);
    std::unique_ptr<OperationPatternIO> run = makeBenchmark(kind, wrapper.getIdentifier());
    if (!run)
    {
        std::fprintf(stderr, "kiv_bench_io: %s is no benchmark kind\n", argv[1]);
        return 2;
    }
    run->blocksPerOperation = std::atoi(argv[3]);
    run->maxMB = std::atoi(argv[4]);
    run->startPosition = std::strtof(argv[5], nullptr);

    OperationThread::yieldToTheGui();
    NotingDeviceIo noting;
    noting.FRequests.reserve(1u << 20);
    Platform::ScopedDeviceIo seam(noting);
    const bool write = isWriteKind(kind);
    int fd = -1;
    if (openRunDevice(wrapper.getPath(), write, fd) != ErrorCodes::resOK)
        return 1;
    ErrorCodes::EResult result = run->begin(&wrapper);
    uint64_t wallUS = 0;
    if (result == ErrorCodes::resOK)
    {
        OperationStatus status = run->getStatus();
        status.state = osRunning;
        run->setStatus(status);
        const uint64_t started = Utils::monotonicMicroseconds();
        while (run->tick(fd))
        {
        }
        wallUS = Utils::monotonicMicroseconds() - started;
        result = run->getStatus().result;
    }
    run->end();
    const ErrorCodes::EResult closed = closeRunDevice(fd, write);
    if (result == ErrorCodes::resOK)
        result = closed;
    if (result != ErrorCodes::resOK)
    {
        std::fprintf(stderr, "kiv_bench_io: the run failed: %s\n", ErrorCodes::resultName(result));
        return 1;
    }
    const OperationStatus status = run->getStatus();
    std::printf("bytes=%llu elapsed_us=%llu wall_us=%llu\n", static_cast<unsigned long long>(status.ioByteCount),
                static_cast<unsigned long long>(status.elapsedUS), static_cast<unsigned long long>(wallUS));
    if (argc == 7 && !writeIolog(argv[6], node, noting.FRequests, write ? 1 : 0))
    {
        std::fprintf(stderr, "kiv_bench_io: cannot write %s\n", argv[6]);
        return 1;
    }
    return 0;
}
