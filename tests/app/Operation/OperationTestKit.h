#pragma once

#include "app/Operation/PatternOperations.h"

#include <cstdint>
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

} // namespace OperationTests
