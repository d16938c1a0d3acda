/*
 * Checks that a pattern run takes its geometry from the device wrapper in begin, and that begin
 * reports a missing device as not ready.
 */
#include "app/Operation/KIVDevice.h"
#include "app/Operation/PatternOperations.h"
#include "tests/app/ScriptedDevices.h"

#include <gtest/gtest.h>

namespace
{

using namespace Operations;

TEST(PatternWrapper, BeginTakesTheGeometryFromTheWrapper)
{
    AppTest::ScriptedPhysicalDevice disk;
    disk.common.identifier = "disk-1";
    disk.common.blockSize = 512;
    disk.common.blockCount = 1000000;
    KIVPhysicalDevice wrapper(&disk);

    OperationBenchmarkSequentialRead run("disk-1");
    run.blocksPerOperation = 32;
    run.maxMB = 200;
    run.startPosition = 0.5f;
    ASSERT_EQ(run.begin(&wrapper), ErrorCodes::resOK);
    EXPECT_EQ(run.getBlockSize(), 512u);
    // Half of 1000000 blocks is 500000. The 200 MB limit is 209715200 bytes, or 409600 blocks of
    // 512, which fits in the 500000 blocks left.
    EXPECT_EQ(run.getStartBlock(), 500000u);
    EXPECT_EQ(run.getRange(), 409600u);
    run.end();
}

TEST(PatternWrapper, NoDeviceIsNotReady)
{
    OperationDiagnosticRandomRead run("gone");
    EXPECT_EQ(run.findDevice(), nullptr);
    EXPECT_EQ(run.begin(nullptr), ErrorCodes::resNotReady);
    run.end();
}

} // namespace
