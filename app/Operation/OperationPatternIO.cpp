/*
 * Runs a benchmark or diagnostic as a series of equal-sized requests over a range of the device.
 * beginRun settles block size, range, buffer and request count, and must succeed before the first
 * tick, which relies on them. A tick does a batch of requests, placed by the subclass's nextIndex,
 * and publishTick then turns the count of finished requests and the clock into progress and state.
 * Progress is kept in whole requests; block and byte figures are multiplied out from it.
 */
#include "app/Operation/OperationPatternIO.h"

#include "app/Operation/KIVDevice.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/TimeValues.h"
#include "translation/VariableSet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace Operations
{

using ErrorCodes::EResult;

OperationPatternIO::OperationPatternIO(OperationKind kind, const std::string& deviceIdentifier)
    : OperationIO(kind, deviceIdentifier), FIsWrite(isWriteKind(kind))
{
}

void OperationPatternIO::exportVariables(Translation::VariableSet& variables) const
{
    OperationIO::exportVariables(variables);
    variables.set("OperationBlocksPerOperation", blocksPerOperation);
    // A random benchmark is queued whatever its unused start position holds:
    // a value that is no fraction shows as 0 rather than overflow.
    const float percent = startPosition * 100.0f + 0.1f;
    // The 0.1 added above keeps a product just under a whole percent from being cut to the one
    // below: 28.99999 shows as 29.
    variables.set("OperationStartPositionPercent",
                  percent >= 0.0f && percent < 4294967296.0f ? static_cast<uint32_t>(percent) : 0u);
    variables.set("OperationMaxMB", static_cast<uint32_t>(maxMB));
    variables.set("OperationMaxTime", static_cast<uint32_t>(maxSeconds));
}

void OperationPatternIO::pause(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

EResult OperationPatternIO::begin(KIVDevice* device)
{
    if (!device)
    {
        LOG_OBJECT(Log::levError, "OperationPatternIO::begin") << "no device " << getDeviceIdentifier();
        return ErrorCodes::resNotReady;
    }
    // Set before beginRun can refuse: the thread calls end after a failed begin too, and that
    // clears it.
    FDevice = device;
    return beginRun(device->getBlockSize(), device->getBlockCount());
}

EResult OperationPatternIO::beginRun(uint32_t blockSize, uint64_t totalBlocks)
{
    pause(100);
    Utils::seedRandom(static_cast<uint32_t>(Utils::nowMicroseconds() / 1000));
    // Checked while still signed, and ahead of the divisions below by both values.
    if (blocksPerOperation < 1 || blockSize == 0)
    {
        LOG_OBJECT(Log::levError, "OperationPatternIO::begin")
            << "no request size: " << blocksPerOperation << " blocks of " << blockSize << " bytes";
        return ErrorCodes::resInvalidParameter;
    }
    const auto groupBlocks = static_cast<uint32_t>(blocksPerOperation);
    // Widened before multiplying: 1048576 blocks of 4096 bytes make 4294967296, one past the
    // limit, where 32 bits would wrap to 0.
    const uint64_t requestBytes = uint64_t(blockSize) * groupBlocks;
    if (requestBytes > UINT32_MAX)
    {
        LOG_OBJECT(Log::levError, "OperationPatternIO::begin")
            << "request of " << groupBlocks << " blocks of " << blockSize << " bytes exceeds 32 bits";
        return ErrorCodes::resInvalidParameter;
    }
    FBlockSize = blockSize;
    // Whole groups only, so that no request runs past the end: 1003 blocks in groups of 8 leave
    // 1000.
    FBlockCount = totalBlocks - totalBlocks % groupBlocks;
    const EResult ranged = chooseRange(groupBlocks);
    if (ranged != ErrorCodes::resOK)
        return ranged;
    if (!sizeBuffer(static_cast<size_t>(requestBytes)))
    {
        LOG_OBJECT(Log::levError, "OperationPatternIO::begin") << "no memory for " << requestBytes << " bytes";
        return ErrorCodes::resInternalError;
    }
    FOperationCount = FRange / groupBlocks;
    // From here the count means the tested range; chooseRange needed the device's, so this cannot
    // move up.
    FBlockCount = FRange;
    initPattern(FOperationCount);
    // Filled once per run, outside the clocked part of tick.
    if (FIsWrite)
        std::generate_n(bufferData(), requestBytes, [] { return static_cast<uint8_t>(Utils::nextRandom() >> 8); });
    FDoneCount = 0;
    // About 1024 blocks a tick: 128 requests of 8 blocks. Requests of 2048 would give 0, and a
    // tick that gets nowhere, hence the minimum of 1.
    FOperationsPerTick = std::max<int32_t>(1, 1024 / blocksPerOperation);
    return ErrorCodes::resOK;
}

EResult OperationPatternIO::chooseRange(uint32_t groupBlocks)
{
    FStartBlock = 0;
    FRange = FBlockCount;
    const OperationKind kind = getKind();
    if (isBenchmarkKind(kind))
    {
        // A negative limit widens to a huge unsigned one: no limit.
        const uint64_t limit = static_cast<uint64_t>(static_cast<int64_t>(maxMB) << 20) / FBlockSize;
        // With maxMB 100 and 512-byte blocks the limit is 204800 blocks. A maxMB of 0 leaves an
        // empty range, refused below.
        FRange = std::min(FBlockCount, limit);
        FRange -= FRange % groupBlocks;
        if (usesStartPosition(kind))
        {
            const float start = static_cast<float>(FBlockCount) * startPosition;
            // Negated comparisons also catch NaN. The upper bound is 2^64, from which the cast
            // below would be undefined.
            if (!(startPosition >= 0.0f) || !(start < 18446744073709551616.0f))
            {
                LOG_OBJECT(Log::levError, "OperationPatternIO::begin") << "start position " << startPosition
                                                                       << " is no fraction of the device";
                return ErrorCodes::resInvalidParameter;
            }
            const auto s = static_cast<uint64_t>(start);
            // With 1000 blocks, groups of 8, a range of 200 and a start of 0.9, 900 is aligned to
            // 896, then pulled back to 800 so that the range fits.
            FStartBlock = s - s % groupBlocks;
            if (FStartBlock + FRange > FBlockCount)
                FStartBlock = FBlockCount - FRange;
        }
    }
    if (FRange == 0)
    {
        LOG_OBJECT(Log::levError, "OperationPatternIO::begin")
            << "the range holds no group of " << groupBlocks << " blocks";
        return ErrorCodes::resInvalidParameter;
    }
    return ErrorCodes::resOK;
}

bool OperationPatternIO::tick(int device)
{
    OperationStatus status = getStatus();
    const auto groupBlocks = static_cast<uint32_t>(blocksPerOperation);
    if (FIsWrite && FDoneCount == 0)
    {
        // Untimed warm-up inside the range: a write run never touches a block
        // outside it, the partition table least of all.
        status.result = doWrite(device, FStartBlock, 1);
        if (status.result != ErrorCodes::resOK)
        {
            status.state = osFailed;
            setStatus(status);
            return false;
        }
    }
    startClock();
    for (int32_t i = 0; i < FOperationsPerTick && FDoneCount < FOperationCount && !cancelRequested(); ++i)
    {
        // nextIndex counts groups, not blocks: index 5 in groups of 8 from block 800 is block 840.
        const uint64_t block = nextIndex() * groupBlocks + FStartBlock;
        status.result = FIsWrite ? doWrite(device, block, groupBlocks) : doRead(device, block, groupBlocks);
        if (status.result != ErrorCodes::resOK)
            break;
        ++FDoneCount;
    }
    stopClock();
    publishTick(status);
    // Read back because publishTick changed its own copy of the status.
    return getStatus().state == osRunning;
}

void OperationPatternIO::publishTick(OperationStatus status)
{
    const auto groupBlocks = static_cast<uint64_t>(blocksPerOperation);
    status.currentSector = groupBlocks * FDoneCount;
    status.elapsedUS = elapsedUS();
    const float byteFraction = blockFraction(groupBlocks * FDoneCount);
    float timeFraction = 0.0f;
    if (maxSeconds > 0)
        timeFraction = static_cast<float>(static_cast<double>(status.elapsedUS / 1000) /
                                          (static_cast<double>(maxSeconds) * 1000.0));
    // The limit nearer to being reached leads: a byte fraction of 0.25 after 30 of 60 seconds
    // shows 0.5.
    status.progress = byteFraction > timeFraction ? byteFraction : timeFraction;
    status.ioByteCount = uint64_t(FBlockSize) * groupBlocks * FDoneCount;
    const bool outOfTime = maxSeconds > 0 && status.elapsedUS >= uint64_t(maxSeconds) * 1000000u;
    if (outOfTime || FDoneCount >= FOperationCount)
        status.state = osFinalizing;
    // Comes last so that an error outranks a run that also reached its end.
    if (status.result != ErrorCodes::resOK)
        status.state = osFailed;
    setStatus(status);
}

void OperationPatternIO::end()
{
    FDevice = nullptr;
    pause(100);
}

} // namespace Operations
