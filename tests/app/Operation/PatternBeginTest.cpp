/*
 * Checks what begin makes of a run's parameters: the first block, the length of the range, the
 * number of block groups and the groups handled per tick, or a refusal. Each table row pairs a
 * setup with its expected result, and makeRun picks the operation type for the row's kind. A
 * recording device stands in for real I/O and shows that begin transfers nothing. A second test
 * looks at the buffer that begin prepares for writes.
 */
#include "tests/app/Operation/OperationTestKit.h"

#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace Operations;
using OperationTests::GeometryRun;
using TestSupport::RecordingDeviceIo;

struct RunSetup
{
    int32_t kind;
    uint32_t blockSize;
    uint64_t totalBlocks;
    int32_t blocksPerOperation;
    float startPosition;
    int32_t maxMB;
};

// For a refused setup only the result is compared; the zeros in the other fields are placeholders.
struct Expected
{
    ErrorCodes::EResult result;
    uint64_t startBlock;
    uint64_t range;
    uint64_t groups;
    int32_t perTick;
};

// Covers just the kinds the table uses. A row with another kind gets nullptr and stops the test at
// ASSERT_TRUE, so a new kind needs a case here first.
std::unique_ptr<OperationPatternIO> makeRun(int32_t kind, uint32_t blockSize, uint64_t totalBlocks)
{
    switch (kind)
    {
    case okDiagnosticSequentialRead:
        return std::make_unique<GeometryRun<OperationDiagnosticSequentialRead>>(blockSize, totalBlocks);
    case okDiagnosticRandomWrite:
        return std::make_unique<GeometryRun<OperationDiagnosticRandomWrite>>(blockSize, totalBlocks);
    case okBenchmarkSequentialRead:
        return std::make_unique<GeometryRun<OperationBenchmarkSequentialRead>>(blockSize, totalBlocks);
    case okBenchmarkRandomRead:
        return std::make_unique<GeometryRun<OperationBenchmarkRandomRead>>(blockSize, totalBlocks);
    case okBenchmarkButterflyWrite:
        return std::make_unique<GeometryRun<OperationBenchmarkButterflyWrite>>(blockSize, totalBlocks);
    default:
        return nullptr;
    }
}

TEST(PatternBegin, RangeArithmetic)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Row 1: 200 MB is 409600 blocks, or 12800 groups of 32, from block 500000. At 0.99 the range
    // would overrun, so it moves back to 1000000 - 409600 = 590400. The random read starts at 0
    // whatever its position. Diagnostics ignore start and limit and drop an incomplete last group:
    // 1000003 blocks in groups of 2048 give 488 groups, 999424 blocks. A tick covers 1024 blocks,
    // 256 groups of 4, but at least one group.
    const std::pair<RunSetup, Expected> rows[] = {
        {{6, 512, 1000000, 32, 0.5f, 200}, {ErrorCodes::resOK, 500000, 409600, 12800, 32}},
        {{6, 512, 1000000, 32, 0.99f, 200}, {ErrorCodes::resOK, 590400, 409600, 12800, 32}},
        {{7, 512, 1000000, 32, 0.5f, 200}, {ErrorCodes::resOK, 0, 409600, 12800, 32}},
        {{11, 512, 1000000, 32, 0.5f, 200}, {ErrorCodes::resOK, 500000, 409600, 12800, 32}},
        {{0, 512, 1000003, 4, 0.5f, 1}, {ErrorCodes::resOK, 0, 1000000, 250000, 256}},
        {{4, 512, 1000003, 2048, 0.0f, 0}, {ErrorCodes::resOK, 0, 999424, 488, 1}},
        // A negative limit is no limit.
        {{6, 512, 1000000, 32, 0.0f, -1}, {ErrorCodes::resOK, 0, 1000000, 31250, 32}},
        // Parameters that cannot make a run.
        {{6, 512, 1000000, 0, 0.0f, 200}, {ErrorCodes::resInvalidParameter, 0, 0, 0, 0}},
        {{6, 512, 1000000, -5, 0.0f, 200}, {ErrorCodes::resInvalidParameter, 0, 0, 0, 0}},
        {{6, 1u << 22, 1000000, 1024, 0.0f, -1}, {ErrorCodes::resInvalidParameter, 0, 0, 0, 0}},
        {{6, 512, 1000000, 32, -0.5f, 200}, {ErrorCodes::resInvalidParameter, 0, 0, 0, 0}},
        {{6, 512, 1000000, 32, nan, 200}, {ErrorCodes::resInvalidParameter, 0, 0, 0, 0}},
        {{6, 4096, 1000000, 1024, 0.0f, 3}, {ErrorCodes::resInvalidParameter, 0, 0, 0, 0}},
        {{0, 512, 3, 4, 0.0f, 0}, {ErrorCodes::resInvalidParameter, 0, 0, 0, 0}},
        {{7, 512, 1000000, 32, 0.0f, 0}, {ErrorCodes::resInvalidParameter, 0, 0, 0, 0}},
    };
    // Among the refusals, 1024 blocks of 4 MB make a group of 2^32 bytes, too large for 32 bits. A
    // limit of 3 MB holds 768 blocks of 4096 bytes, less than one group of 1024, and 3 blocks
    // cannot fill a group of 4.
    for (const auto& [setup, expected] : rows)
    {
        SCOPED_TRACE(testing::Message() << "kind " << setup.kind << " blocks " << setup.totalBlocks << " per op "
                                        << setup.blocksPerOperation << " start " << setup.startPosition << " MB "
                                        << setup.maxMB);
        auto run = makeRun(setup.kind, setup.blockSize, setup.totalBlocks);
        ASSERT_TRUE(run);
        run->blocksPerOperation = setup.blocksPerOperation;
        run->startPosition = setup.startPosition;
        run->maxMB = setup.maxMB;
        RecordingDeviceIo device(0);
        Platform::ScopedDeviceIo seam(device);
        EXPECT_EQ(run->begin(nullptr), expected.result);
        if (expected.result == ErrorCodes::resOK)
        {
            EXPECT_EQ(run->getStartBlock(), expected.startBlock);
            EXPECT_EQ(run->getRange(), expected.range);
            EXPECT_EQ(run->getBlockCount(), expected.range);
            EXPECT_EQ(run->getOperationCount(), expected.groups);
            EXPECT_EQ(run->getOperationsPerTick(), expected.perTick);
            // The cast comes before the product so that it is computed in size_t. The buffer may
            // be larger than one group, but not smaller.
            EXPECT_GE(run->bufferSize(), size_t(setup.blockSize) * uint32_t(setup.blocksPerOperation));
        }
        else
        {
            // A refused run stays unrunnable: its ticks move nothing.
            run->end();
        }
        EXPECT_TRUE(device.transfers().empty());
    }
}

TEST(PatternBegin, WriteBufferHoldsSevenBitValues)
{
    GeometryRun<OperationBenchmarkSequentialWrite> run(512, 4096);
    // 8 blocks of 512 bytes make a group of 4096 bytes, exactly what the loop below reads.
    run.blocksPerOperation = 8;
    run.maxMB = 1;
    ASSERT_EQ(run.begin(nullptr), ErrorCodes::resOK);
    const uint8_t* data = run.bufferData();
    bool anyNonZero = false;
    for (size_t i = 0; i < 4096; ++i)
    {
        // The top bit stays clear in written data, so written bytes can be told from bytes of 128
        // and above. The non-zero check is needed as well, because a buffer of zeros would pass
        // this one.
        ASSERT_LT(data[i], 128);
        anyNonZero = anyNonZero || data[i] != 0;
    }
    EXPECT_TRUE(anyNonZero);
    // The buffer must start on a 4096-byte boundary, since direct I/O on Linux needs aligned
    // memory.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 4096, 0u);
}

} // namespace
