#pragma once

#include "app/Operation/PatternOperations.h"
#include "platform/DeviceIo.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace OperationTests
{

// A leaf run on a fixed geometry, without the pauses, on a clock the test
// may drive (0 = the real one).
template <class Leaf>
class GeometryRun : public Leaf
{
public:
    GeometryRun(uint32_t blockSize, uint64_t totalBlocks)
        : Leaf("TestDevice"), FGeometryBlockSize(blockSize), FGeometryBlocks(totalBlocks)
    {
    }

    ErrorCodes::EResult begin(KIVDevice*) override { return this->beginRun(FGeometryBlockSize, FGeometryBlocks); }

    void publishRunning()
    {
        Operations::OperationStatus status = this->getStatus();
        status.state = Operations::osRunning;
        this->setStatus(status);
    }

    // The worker's loop: begin, Running, tick until false, end.
    ErrorCodes::EResult run(int device)
    {
        const ErrorCodes::EResult result = this->begin(nullptr);
        if (result == ErrorCodes::resOK)
        {
            publishRunning();
            while (this->tick(device))
                ++FTicks;
        }
        this->end();
        return result;
    }

    uint64_t FFakeNow = 0;
    uint64_t FFakeStep = 0; // added to the fake clock on each reading
    int FTicks = 0;

protected:
    void pause(uint32_t) override {}
    uint64_t nowUS() const override
    {
        if (FFakeNow == 0)
            return Operations::Operation::nowUS();
        const uint64_t now = FFakeNow;
        const_cast<GeometryRun*>(this)->FFakeNow += FFakeStep;
        return now;
    }

private:
    uint32_t FGeometryBlockSize;
    uint64_t FGeometryBlocks;
};

// A repair operation (wipe, backup, restore) on a fixed geometry instead
// of a device wrapper.
template <class Leaf>
class RepairRun : public Leaf
{
public:
    RepairRun(uint32_t blockSize, uint64_t totalBlocks)
        : Leaf("TestDevice"), FGeometryBlockSize(blockSize), FGeometryBlocks(totalBlocks)
    {
    }

    ErrorCodes::EResult begin(KIVDevice*) override { return this->beginRun(FGeometryBlockSize, FGeometryBlocks); }

    // The worker's part: Running after begin, the ticks (each snapshot
    // recorded), end; the begin result.
    ErrorCodes::EResult run(int device)
    {
        const ErrorCodes::EResult result = this->begin(nullptr);
        if (result == ErrorCodes::resOK)
        {
            Operations::OperationStatus status = this->getStatus();
            status.state = Operations::osRunning;
            this->setStatus(status);
            bool more = true;
            while (more)
            {
                more = this->tick(device);
                FSnapshots.push_back(this->getStatus());
            }
        }
        this->end();
        return result;
    }

    std::vector<Operations::OperationStatus> FSnapshots;

private:
    uint32_t FGeometryBlockSize;
    uint64_t FGeometryBlocks;
};

// A device in memory behind the device seam: every transfer recorded, and a
// script that may cut a call short, interrupt it or fail it.
class MemoryDeviceIo : public Platform::SystemDeviceIo
{
public:
    struct Transfer
    {
        bool write;
        int64_t offset;
        size_t size;
    };
    // Before a call: return >= 0 to move at most that many bytes, -1 with
    // errno set to fail it, or -2 to move everything.
    using Script = std::function<int64_t(const Transfer&)>;

    explicit MemoryDeviceIo(size_t bytes) : FData(bytes, 0) {}

    int open(const std::string& path, int flags) override
    {
        FOpens.push_back({path, flags});
        if (FOpenError != 0)
            return -FOpenError; // the seam answers -errno
        return 1000;
    }
    int close(int) override { return 0; }
    int64_t pread(int, void* buffer, size_t size, int64_t offset) override
    {
        return move(false, buffer, size, offset);
    }
    int64_t pwrite(int, const void* buffer, size_t size, int64_t offset) override
    {
        return move(true, const_cast<void*>(buffer), size, offset);
    }

    std::vector<uint8_t> FData;
    std::vector<Transfer> FTransfers;
    // With FKeepWrites, the bytes each write call brought, in call order.
    bool FKeepWrites = false;
    std::vector<std::vector<uint8_t>> FWrites;
    std::vector<std::pair<std::string, int>> FOpens;
    Script FScript;
    int FOpenError = 0;

private:
    int64_t move(bool write, void* buffer, size_t size, int64_t offset)
    {
        const Transfer transfer{write, offset, size};
        FTransfers.push_back(transfer);
        if (write && FKeepWrites)
        {
            const auto* bytes = static_cast<const uint8_t*>(buffer);
            FWrites.emplace_back(bytes, bytes + size);
        }
        int64_t allowed = FScript ? FScript(transfer) : -2;
        if (allowed == -1)
            return -1;
        if (offset < 0 || static_cast<uint64_t>(offset) >= FData.size())
            return 0;
        size_t count = std::min(size, FData.size() - static_cast<size_t>(offset));
        if (allowed >= 0)
            count = std::min(count, static_cast<size_t>(allowed));
        if (write)
            std::memcpy(FData.data() + offset, buffer, count);
        else
            std::memcpy(buffer, FData.data() + offset, count);
        return static_cast<int64_t>(count);
    }
};

} // namespace OperationTests
