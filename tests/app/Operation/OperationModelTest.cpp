/*
 * Checks the parts of the operation model that need no device: the lookups by kind and state, the
 * variables an operation exports, its id, its clock and its total progress. One table of expected
 * kind data serves both the lookup functions and the operation objects, which are matched to it by
 * index. Where a run has to begin, a GeometryRun supplies the block size and block count itself,
 * so begin(nullptr) is a valid call there. The clock test moves that wrapper's fake time by hand.
 */
#include "tests/app/Operation/OperationTestKit.h"

#include "translation/VariableSet.h"

#include <gtest/gtest.h>

#include <limits>

#include <memory>

namespace
{

using namespace Operations;
using OperationTests::GeometryRun;

struct KindRow
{
    int32_t kind;
    const char* name;
    const char* category;
    bool write;
    bool benchmark;
    bool diagnostic;
    bool repair;
};

// The first sixteen rows must stay in kind order without gaps, because a later test reads
// kindRows[kind] directly. The last four rows lie just outside the range and at the int32_t
// limits: their names are empty and they belong to no family, yet they count as writes, so an
// unknown kind gets the stricter answer.
const KindRow kindRows[] = {
    {0, "DiagnosticSequentialRead", "Diagnostic", false, false, true, false},
    {1, "DiagnosticRandomRead", "Diagnostic", false, false, true, false},
    {2, "DiagnosticButterflyRead", "Diagnostic", false, false, true, false},
    {3, "DiagnosticSequentialWrite", "Diagnostic", true, false, true, false},
    {4, "DiagnosticRandomWrite", "Diagnostic", true, false, true, false},
    {5, "DiagnosticButterflyWrite", "Diagnostic", true, false, true, false},
    {6, "BenchmarkSequentialRead", "Benchmark", false, true, false, false},
    {7, "BenchmarkRandomRead", "Benchmark", false, true, false, false},
    {8, "BenchmarkButterflyRead", "Benchmark", false, true, false, false},
    {9, "BenchmarkSequentialWrite", "Benchmark", true, true, false, false},
    {10, "BenchmarkRandomWrite", "Benchmark", true, true, false, false},
    {11, "BenchmarkButterflyWrite", "Benchmark", true, true, false, false},
    {12, "RepairBackup", "Repair", false, false, false, true},
    {13, "RepairWipe", "Repair", true, false, false, true},
    {14, "RepairFormat", "Repair", true, false, false, true},
    {15, "RepairRestore", "Repair", true, false, false, true},
    {-1, "", "", true, false, false, false},
    {16, "", "", true, false, false, false},
    {INT32_MIN, "", "", true, false, false, false},
    {INT32_MAX, "", "", true, false, false, false},
};

TEST(OperationModel, KindTableGivesNameCategoryAndFamilies)
{
    for (const KindRow& row : kindRows)
    {
        // Adds the kind to each failure message, since the expectations below are shared by all
        // rows.
        SCOPED_TRACE(row.kind);
        EXPECT_STREQ(operationKindName(row.kind), row.name);
        EXPECT_STREQ(operationCategoryName(row.kind), row.category);
        EXPECT_EQ(isWriteKind(row.kind), row.write);
        EXPECT_EQ(isBenchmarkKind(row.kind), row.benchmark);
        EXPECT_EQ(isDiagnosticKind(row.kind), row.diagnostic);
        EXPECT_EQ(isRepairKind(row.kind), row.repair);
    }
}

TEST(OperationModel, StateNamesAndEmptyOutsideTheTable)
{
    const char* names[] = {"Pending", "Initializing", "Running", "Finalizing", "Completed", "Failed"};
    for (int32_t state = 0; state < 6; ++state)
        EXPECT_STREQ(operationStateName(state), names[state]);
    // The nearest values on both sides of the table, -1 and 6, catch a bounds check that is off by
    // one.
    EXPECT_STREQ(operationStateName(-1), "");
    EXPECT_STREQ(operationStateName(6), "");
}

// Returns the leaf as its base class, so that different leaf types fit in one array. The geometry
// of 1024 blocks of 512 bytes matters only once begin is called.
template <class Leaf>
std::unique_ptr<Operation> makeLeaf()
{
    return std::make_unique<GeometryRun<Leaf>>(512, 1024);
}

TEST(OperationModel, EachPatternLeafCarriesItsKindAndVariables)
{
    // The position in this array is the kind the leaf must report, so the order has to follow
    // kinds 0 to 11 of the table above.
    const std::unique_ptr<Operation> leaves[] = {
        makeLeaf<OperationDiagnosticSequentialRead>(), makeLeaf<OperationDiagnosticRandomRead>(),
        makeLeaf<OperationDiagnosticButterflyRead>(),  makeLeaf<OperationDiagnosticSequentialWrite>(),
        makeLeaf<OperationDiagnosticRandomWrite>(),    makeLeaf<OperationDiagnosticButterflyWrite>(),
        makeLeaf<OperationBenchmarkSequentialRead>(),  makeLeaf<OperationBenchmarkRandomRead>(),
        makeLeaf<OperationBenchmarkButterflyRead>(),   makeLeaf<OperationBenchmarkSequentialWrite>(),
        makeLeaf<OperationBenchmarkRandomWrite>(),     makeLeaf<OperationBenchmarkButterflyWrite>(),
    };
    for (int32_t kind = 0; kind < 12; ++kind)
    {
        SCOPED_TRACE(kind);
        const Operation& operation = *leaves[kind];
        EXPECT_EQ(operation.getKind(), kind);
        EXPECT_EQ(operation.getDeviceIdentifier(), "TestDevice");
        // A new operation is pending with no error and nothing counted; these are the values a
        // reader of the status sees before begin.
        const OperationStatus status = operation.getStatus();
        EXPECT_EQ(status.state, osPending);
        EXPECT_EQ(status.result, ErrorCodes::resOK);
        EXPECT_EQ(status.progress, 0.0f);
        EXPECT_EQ(status.elapsedUS, 0u);
        EXPECT_EQ(status.ioByteCount, 0u);

        Translation::VariableSet variables;
        operation.exportVariables(variables);
        EXPECT_EQ(variables.find("OperationName"), kindRows[kind].name);
        EXPECT_EQ(variables.find("OperationIOType"), kindRows[kind].write ? "Write" : "Read");
        EXPECT_EQ(variables.find("OperationCategory"), kindRows[kind].category);
        // The values exported before begin: one pass, one block per operation, and a block count
        // of 0 because no range has been worked out yet.
        EXPECT_EQ(variables.find("OperationPassCount"), "1");
        EXPECT_EQ(variables.find("OperationBlockCount"), "0");
        EXPECT_EQ(variables.find("OperationBlocksPerOperation"), "1");
        EXPECT_EQ(variables.find("OperationStartPositionPercent"), "0");
        EXPECT_FALSE(variables.has("OperationId"));
    }
}

TEST(OperationModel, IdsRunOnAndAreNeverReused)
{
    auto first = makeLeaf<OperationBenchmarkSequentialRead>();
    // Skips the two letters and keeps the number, so the test does not depend on how many
    // operations earlier tests created. For "ID00012" it is 12, and the next two ids must be
    // ID00013 and ID00014.
    const int number = std::stoi(first->getId().substr(2));
    ASSERT_EQ(first->getId().size(), 7u);
    EXPECT_EQ(first->getId().substr(0, 2), "ID");
    // Destroyed before the next operation is made, so an id that was handed back for reuse would
    // show up as a repeated number.
    first.reset();
    auto second = makeLeaf<OperationBenchmarkSequentialRead>();
    auto third = makeLeaf<OperationBenchmarkRandomWrite>();
    char expected[16];
    std::snprintf(expected, sizeof(expected), "ID%05i", number + 1);
    EXPECT_EQ(second->getId(), expected);
    std::snprintf(expected, sizeof(expected), "ID%05i", number + 2);
    EXPECT_EQ(third->getId(), expected);
}

TEST(OperationModel, PatternVariablesAfterBegin)
{
    struct Row
    {
        float start;
        const char* percent;
    };
    // 0.29f is stored slightly below 0.29, so cutting off the product with 100 in higher precision
    // would give 28; the text must say 29. The percentage is the requested position: 1.0f gives
    // 100 even though 409600 blocks cannot start at the end of the device.
    for (const Row& row : {Row{0.5f, "50"}, Row{0.29f, "29"}, Row{1.0f, "100"}})
    {
        GeometryRun<OperationBenchmarkSequentialRead> run(512, 1000000);
        run.blocksPerOperation = 32;
        run.startPosition = row.start;
        // 200 MB of 1048576 bytes in 512-byte blocks is 409600 blocks, the count expected below.
        // It fits in the 1000000 blocks of the geometry.
        run.maxMB = 200;
        run.maxSeconds = 30;
        ASSERT_EQ(run.begin(nullptr), ErrorCodes::resOK);
        Translation::VariableSet variables;
        run.exportVariables(variables);
        EXPECT_EQ(variables.find("OperationStartPositionPercent"), row.percent);
        EXPECT_EQ(variables.find("OperationBlockCount"), "409600");
        EXPECT_EQ(variables.find("OperationBlocksPerOperation"), "32");
        EXPECT_EQ(variables.find("OperationMaxMB"), "200");
        EXPECT_EQ(variables.find("OperationMaxTime"), "30");
    }
}

// A random benchmark ignores its start position, so nothing refuses one that
// is no fraction; its texts still get a number.
TEST(OperationModel, StartPercentOfAnUnusedPositionIsANumber)
{
    // A negative value, a NaN and a value far too large for an integer percentage must all come
    // out as 0. The operation is not begun, so only the export is exercised.
    for (const float start : {-0.5f, std::numeric_limits<float>::quiet_NaN(), 1e30f})
    {
        OperationBenchmarkRandomWrite operation("/dev/sdz");
        operation.startPosition = start;
        Translation::VariableSet variables;
        operation.exportVariables(variables);
        EXPECT_EQ(variables.find("OperationStartPositionPercent"), "0") << start;
    }
}

TEST(OperationModel, ClockCountsOnlyWhileRunning)
{
    GeometryRun<OperationBenchmarkSequentialRead> run(512, 1024);
    EXPECT_EQ(run.elapsedUS(), 0u);
    // Any value other than 0 switches the wrapper from the real clock to this one. FFakeStep stays
    // 0, so time moves only where the test assigns it.
    run.FFakeNow = 5000000;
    run.startClock(); // at 5 s
    run.FFakeNow = 5000250;
    EXPECT_EQ(run.elapsedUS(), 250u);
    run.FFakeNow = 5000400;
    run.stopClock();
    // Time that passes while the clock is stopped must not count: the total stays at 400 µs. The
    // second stretch, from 9000000 to 9000100, adds 100 to it and gives 500.
    run.FFakeNow = 9000000;
    EXPECT_EQ(run.elapsedUS(), 400u);
    run.startClock();
    run.FFakeNow = 9000100;
    run.stopClock();
    EXPECT_EQ(run.elapsedUS(), 500u);
}

TEST(OperationModel, TotalProgressSpreadsOverThePasses)
{
    GeometryRun<OperationBenchmarkSequentialRead> run(512, 1024);
    EXPECT_FLOAT_EQ(run.totalProgress(0.25f), 0.25f);
    OperationStatus status = run.getStatus();
    // Index 1 lies beyond the single pass, so one finished pass plus half of another gives 1.5.
    status.passIndex = 1;
    run.setStatus(status);
    EXPECT_FLOAT_EQ(run.totalProgress(0.5f), 1.5f); // one pass: not clamped
}

} // namespace
