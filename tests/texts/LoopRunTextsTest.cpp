// Runs on real loop devices, told in the shipped texts: the figures of a
// finished read benchmark and write diagnostic, a read-only device and a
// user without rights. Needs root to attach loop devices; skips otherwise.

#include "app/Operation/KIVDevice.h"
#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationWipe.h"
#include "app/Operation/PatternOperations.h"
#include "app/gui/StatusVariables.h"
#include "app/wizard/ImageFileCheck.h"
#include "devices/DeviceManager.h"
#include "devices/Linux/DeviceAccess.h"
#include "devices/PhysicalDevice.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/AsNobody.h"
#include "tests/support/DiskImages.h"
#include "tests/support/GuardedFifo.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/TextContexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace TextsTest
{
namespace
{

using namespace Operations;
using Devices::Linux::openRunDevice;

// The speed the texts must show: bytes per microsecond, one decimal below
// 1000 MB/s, whole and grouped from there.
std::string expectedSpeed(uint64_t bytes, uint64_t us)
{
    const double rate = static_cast<double>(bytes) / static_cast<double>(us);
    char text[64];
    if (rate < 1000)
    {
        std::snprintf(text, sizeof text, "%.1f MB/s", rate);
        return text;
    }
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(rate + 0.5));
    std::string digits = text;
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits + " MB/s";
}

class LoopRunTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = TestSupport::loopSkipReason(); !reason.empty())
            GTEST_SKIP() << reason;
        ASSERT_TRUE(FTexts.started());
    }

    // The loop disk at `node` as the program lists it, wrapped as the
    // program wraps it; its variables go into `set`.
    void exportDisk(const std::string& node, Translation::VariableSet& set)
    {
        TestSupport::ScopedEnvironment includeLoop("KIVAPX_INCLUDE_LOOP", "1");
        std::unique_ptr<Devices::DeviceManager> manager(Devices::DeviceManager::create());
        ASSERT_EQ(manager->rescanDevices(), ErrorCodes::resOK);
        for (uint32_t index = 0; index < manager->getPhysicalDeviceCount(); ++index)
        {
            Devices::PhysicalDevice* disk = manager->getPhysicalDevice(index);
            if (disk->getUniquePath() == node)
            {
                KIVPhysicalDevice(disk).exportVariables(set);
                return;
            }
        }
        FAIL() << node << " is not listed";
    }

    ShippedTranslation FTexts;
};

// A read benchmark and a wipe through the real worker and manager on a loop
// disk the real device manager lists; their lines and report entries with
// the variables the grid and the report give them.
TEST_F(LoopRunTexts, FinishedRunsShowTheirFigures)
{
    TestSupport::BlankLoopDevice loop(8u << 20);
    if (!loop.available())
        GTEST_SKIP() << loop.reason();
    OperationTests::LoopWorker worker;
    KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
    ASSERT_NE(disk, nullptr);
    auto* benchmark = worker.add<OperationBenchmarkSequentialRead>(disk);
    benchmark->blocksPerOperation = 64;
    benchmark->maxMB = 4;
    benchmark->maxSeconds = 20;
    auto* wipe = worker.add<OperationWipe>(disk);
    ASSERT_TRUE(worker.run());
    for (const Operation* operation : {static_cast<const Operation*>(benchmark), static_cast<const Operation*>(wipe)})
    {
        const OperationStatus status = operation->getStatus();
        ASSERT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
        ASSERT_GT(status.elapsedUS, 0u);
        // The grid's set: the operation's, the status, the device's.
        Translation::VariableSet line;
        operation->exportVariables(line);
        exportStatusVariables(status, line);
        disk->exportVariables(line);
        const std::string header = FTexts.text("OperationList.Header", &line);
        const std::vector<std::string> shown = shownRunTexts(FTexts, line);
        const std::string& statusLine = shown[0];
        const std::string& entry = shown[2];
        EXPECT_NE(header.find(loop.path()), std::string::npos) << header;
        EXPECT_NE(entry.find("disk image"), std::string::npos) << "the loop disk's bus: " << entry;
        EXPECT_EQ(faultIn(header + statusLine + entry), "") << header << statusLine << entry;
        if (operation == benchmark)
        {
            const std::string speed = expectedSpeed(status.ioByteCount, status.elapsedUS);
            EXPECT_EQ(statusLine.rfind("Finished: " + speed, 0), 0u) << statusLine;
            EXPECT_NE(entry.find(speed), std::string::npos) << entry;
        }
        else
        {
            EXPECT_EQ(status.ioByteCount, 8u << 20);
            EXPECT_EQ(statusLine.rfind("Finished: 8.4 MB, ", 0), 0u) << statusLine;
            EXPECT_NE(entry.find("8.4 MB, "), std::string::npos) << entry;
        }
    }
}

TEST_F(LoopRunTexts, WipeOfAReadOnlyDeviceNamesTheWriteProtection)
{
    TestSupport::TempDir folder;
    TestSupport::makeImage(folder.file("disk.img"), 4u << 20);
    TestSupport::LoopDevice loop(folder.file("disk.img"), "-r");
    if (!loop.available())
        GTEST_SKIP() << loop.reason();
    OperationTests::LoopWorker worker;
    KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
    ASSERT_NE(disk, nullptr);
    auto* wipe = worker.add<OperationWipe>(disk);
    ASSERT_TRUE(worker.run());
    const OperationStatus status = wipe->getStatus();
    ASSERT_EQ(status.state, osFailed);
    EXPECT_TRUE(status.result == ErrorCodes::resReadOnly || status.result == ErrorCodes::resAccessDenied)
        << ErrorCodes::resultName(status.result);
    Translation::VariableSet set;
    wipe->exportVariables(set);
    exportStatusVariables(status, set);
    disk->exportVariables(set);
    const std::string line = FTexts.text("OperationList.Status", &set);
    EXPECT_NE(line.find("write-protected"), std::string::npos) << line;
    EXPECT_NE(FTexts.text("WindowMain.PhysicalDeviceLine3", &set).find("Read-only"), std::string::npos);
}

// The image passed the wizard's check, then became a FIFO before Start: the
// row, the report's list and its entry name the file and what it is now,
// not a setting of the task.
TEST_F(LoopRunTexts, ARestoreWhoseImageBecameAFifoNamesTheFile)
{
    TestSupport::BlankLoopDevice loop(1u << 20);
    if (!loop.available())
        GTEST_SKIP() << loop.reason();
    OperationTests::LoopWorker worker;
    KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
    ASSERT_NE(disk, nullptr);
    TestSupport::TempDir folder;
    const std::string image = folder.file("disk.img");
    TestSupport::makeImage(image, 1u << 20);
    ASSERT_EQ(Wizard::checkImageFile(okRepairRestore, disk, image).check, Wizard::icOK);
    auto* restore = worker.add<OperationRestore>(disk);
    restore->fileName = image;
    std::filesystem::remove(image);
    TestSupport::GuardedFifo fifo(image);
    ASSERT_TRUE(fifo.made());

    ASSERT_TRUE(worker.run());
    const OperationStatus status = restore->getStatus();
    ASSERT_EQ(status.state, osFailed);
    Translation::VariableSet line;
    restore->exportVariables(line);
    exportStatusVariables(status, line);
    disk->exportVariables(line);
    const std::string setting = FTexts.text("Result.resInvalidParameter", &line);
    for (const std::string& shown : shownRunTexts(FTexts, line))
    {
        EXPECT_NE(shown.find(image + " could not be used: it is a FIFO"), std::string::npos) << shown;
        EXPECT_EQ(shown.find(setting), std::string::npos) << shown;
        EXPECT_EQ(faultIn(shown), "") << shown;
    }
    EXPECT_FALSE(fifo.freedAStuckReader()) << "the run waited for a writer";
}

TEST_F(LoopRunTexts, UserWithoutRightsIsToldHowToGetThem)
{
    TestSupport::BlankLoopDevice loop(1u << 20);
    if (!loop.available())
        GTEST_SKIP() << loop.reason();
    const TestSupport::NobodyOutcome child = TestSupport::asNobody([&](std::string&) {
        int fd = -1;
        return static_cast<int>(openRunDevice(loop.path(), false, fd));
    });
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.exitCode, ErrorCodes::resAccessDenied);
    Translation::VariableSet set;
    exportOperation(okBenchmarkSequentialRead, set);
    exportStatus(osFailed, child.exitCode, 0, 0, 0.0f, set);
    exportDisk(loop.path(), set);
    const std::string line = FTexts.text("OperationList.Status", &set);
    for (const char* part : {"Access denied", "root", "\"disk\" group", "sudo -E", "pkexec", "see Help", "Start again"})
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
}

// The access line of a loop disk as the real device manager lists it: read
// and write for root; a user without rights, refused by the node's
// permissions, is asked to start with root rights.
TEST_F(LoopRunTexts, AccessLineOfALoopDiskForRootAndForAUserWithoutRights)
{
    TestSupport::BlankLoopDevice loop(1u << 20);
    if (!loop.available())
        GTEST_SKIP() << loop.reason();
    Translation::VariableSet root;
    exportDisk(loop.path(), root);
    EXPECT_EQ(FTexts.text("WindowMain.PhysicalDeviceInfoLine6", &root), "Access: Read and write access");

    const TestSupport::NobodyOutcome child = TestSupport::asNobody([&](std::string& line) {
        Translation::VariableSet user;
        exportDisk(loop.path(), user);
        line = FTexts.text("WindowMain.PhysicalDeviceInfoLine6", &user);
        return ::testing::Test::HasFailure() ? 101 : 0;
    });
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.exitCode, 0) << "the child did not list " << loop.path();
    EXPECT_EQ(child.output, "Access: No access: start KIVAPX with root rights (see Help)");
}

} // namespace
} // namespace TextsTest
