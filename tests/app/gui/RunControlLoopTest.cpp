// Run control of the main window over the machine's devices with loop
// devices of the test's own (KIVAPX_INCLUDE_LOOP=1): Cancel during a long
// diagnostic, a queued operation whose device went before Start, and which
// failures hold back the operations behind them. Needs root to attach loop devices; skips itself
// otherwise.

#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationWipe.h"
#include "app/Operation/PatternOperations.h"
#include "core/FileContent.h"
#include "devices/Device.h"
#include "tests/app/gui/TestProgram.h"
#include "tests/support/DiskImages.h"
#include "tests/support/Gate.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/RecordingDeviceIo.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/gui/EventLoop.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/grid.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace
{

using namespace Operations;

class RunControlOnLoopDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = TestSupport::loopSkipReason(); !reason.empty())
            GTEST_SKIP() << reason;
        FLoop = attach("disk.img", 64);
        ASSERT_TRUE(FLoop && FLoop->available());
    }

    // An image of `megabytes` filled with a known pattern (each 512-byte
    // block holds its own number), attached.
    std::unique_ptr<TestSupport::LoopDevice> attach(const std::string& name, int megabytes,
                                                    const std::string& options = "")
    {
        const std::string image = FImages.file(name);
        std::ofstream out(image, std::ios::binary);
        std::vector<char> block(512);
        for (uint32_t number = 0; number < static_cast<uint32_t>(megabytes) * 2048; ++number)
        {
            for (size_t offset = 0; offset < block.size(); offset += 4)
                std::memcpy(block.data() + offset, &number, 4);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        out.close();
        return std::make_unique<TestSupport::LoopDevice>(image, options);
    }

    void start()
    {
        FRun = std::make_unique<MainTest::ProgramSandbox>(MainTest::programContent());
        ASSERT_TRUE((*FRun)->waitForDeviceList());
        FFrame = (*FRun)->frame();
    }

    KIVDevice* disk(const std::string& node) const
    {
        KIVController& controller = (*FRun)->controller();
        for (int index = 0; index < controller.getDeviceCount(); ++index)
        {
            KIVDevice* device = controller.getDevice(index);
            if (device->getPath() == node && device->getDevice()->getDeviceClass() == Devices::dcPhysical)
                return device;
        }
        return nullptr;
    }

    void click(EMainButton button)
    {
        wxCommandEvent event(wxEVT_BUTTON, FFrame->button(button)->GetId());
        FFrame->button(button)->GetEventHandler()->ProcessEvent(event);
    }

    OperationManager& manager() { return (*FRun)->controller().getOperationManager(); }

    TestSupport::TempDir FImages;
    TestSupport::ScopedEnvironment FIncludeLoop{"KIVAPX_INCLUDE_LOOP", "1"};
    std::unique_ptr<TestSupport::LoopDevice> FLoop;
    // A test's own device calls, kept until the program has gone.
    std::unique_ptr<TestSupport::RecordingDeviceIo> FIo;
    std::unique_ptr<Platform::ScopedDeviceIo> FSeam;
    std::unique_ptr<MainTest::ProgramSandbox> FRun;
    KIVMain* FFrame = nullptr;
};

// The GUI thread never waits on the device: Cancel only sets the worker's
// flag, and the poll that finds the worker ended lets the buttons change.
TEST_F(RunControlOnLoopDevices, CancelDuringALongDiagnosticReturnsAtOnceAndTheWindowKeepsPainting)
{
    // A read of the disk is held at a point the test chooses, until the
    // Cancel has returned.
    TestSupport::Gate held;
    std::atomic<bool> holdNextRead{false};
    FIo = std::make_unique<TestSupport::RecordingDeviceIo>();
    FIo->ownNode(FLoop->path());
    FIo->FScript = [&, node = FLoop->path()](const TestSupport::RecordingDeviceIo::Event& call) {
        if (call.event == TestSupport::RecordingDeviceIo::evRead && call.path == node && holdNextRead.exchange(false))
            held.pass();
        return TestSupport::RecordingDeviceIo::passOn;
    };
    FSeam = std::make_unique<Platform::ScopedDeviceIo>(*FIo);
    start();
    KIVDevice* device = disk(FLoop->path());
    ASSERT_NE(device, nullptr);
    auto* diagnostic = new OperationDiagnosticSequentialRead(device->getIdentifier());
    diagnostic->blocksPerOperation = 1;
    manager().add(diagnostic);
    auto* after = new OperationDiagnosticRandomRead(device->getIdentifier());
    after->blocksPerOperation = 1;
    manager().add(after);

    int paints = 0;
    FFrame->operationGrid()->GetGridWindow()->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    click(mbStart);
    ASSERT_TRUE(TestSupport::runEventLoopUntil(
        [&] { return diagnostic->getStatus().state == osRunning && diagnostic->getStatus().progress > 0; }, 20000));
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return paints > 2; }, 30000)) << paints << " paints";

    // The diagnostic's next read waits while the Cancel is clicked: a Cancel
    // that waited for the diagnostic would still be waiting when the gate's
    // patience let the read go. How soon the worker stops is measured by the
    // worker's own tests.
    holdNextRead = true;
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return held.arrivals() > 0; }, 30000));
    click(mbCancel);
    EXPECT_TRUE(held.holding()) << "Cancel waited for the diagnostic";
    EXPECT_TRUE(FFrame->button(mbCancel)->IsEnabled());
    // The window paints while the read is held.
    const int paintsBefore = paints;
    FFrame->operationGrid()->GetGridWindow()->Refresh();
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return paints > paintsBefore; }, 30000));
    held.open();
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return !manager().isRunning(); }, 60000));
    EXPECT_EQ(diagnostic->getStatus().state, osFailed);
    EXPECT_EQ(diagnostic->getStatus().result, ErrorCodes::resCancelled);
    EXPECT_EQ(after->getStatus().state, osPending);
    EXPECT_TRUE(TestSupport::runEventLoopUntil(
        [&] { return FFrame->button(mbStart)->IsEnabled() && !FFrame->button(mbCancel)->IsEnabled(); }, 30000));
}

TEST_F(RunControlOnLoopDevices, AnOperationWhoseDeviceWentBeforeStartFailsAndTheOthersRun)
{
    std::unique_ptr<TestSupport::LoopDevice> second = attach("second.img", 8);
    ASSERT_TRUE(second && second->available());
    start();
    KIVDevice* gone = disk(second->path());
    KIVDevice* staying = disk(FLoop->path());
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(staying, nullptr);
    auto* orphan = new OperationBenchmarkSequentialRead(gone->getIdentifier());
    orphan->maxMB = 4;
    manager().add(orphan);
    auto* other = new OperationBenchmarkSequentialRead(staying->getIdentifier());
    other->maxMB = 4;
    manager().add(other);

    const std::string secondPath = second->path();
    {
        // Held to the rescan's end: a test program beside would take the
        // number given back at once, and the rescan would list its disk there.
        TestSupport::LoopAttachLock numberHeld;
        std::string why;
        ASSERT_TRUE(second->detachHolding(numberHeld, why)) << why;
        // Parallel tests probe every loop device, so the detach can finish late.
        ASSERT_TRUE(
            TestSupport::runEventLoopUntil([&] { return TestSupport::loopDetachFinished(secondPath); }, 30000));
        click(mbRescan);
        ASSERT_TRUE((*FRun)->waitForDeviceList());
        ASSERT_EQ(disk(FLoop->path()), staying);
        ASSERT_EQ(disk(secondPath), nullptr);
    }
    click(mbStart);
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return !manager().isRunning(); }, 60000));
    EXPECT_EQ(orphan->getStatus().state, osFailed);
    EXPECT_EQ(orphan->getStatus().result, ErrorCodes::resNotReady);
    EXPECT_EQ(other->getStatus().state, osCompleted) << static_cast<int>(other->getStatus().result);
}

} // namespace

namespace
{

// What a failure of one operation does to the ones queued behind it, with the
// program's own backup, restore, wipe and benchmark operations.
class RepairRunOnLoopDevices : public RunControlOnLoopDevices
{
protected:
    std::string imageBytes(const std::string& name) const
    {
        std::string bytes;
        EXPECT_TRUE(Files::readFileContent(FImages.file(name), bytes));
        return bytes;
    }

    // Runs the queue with Start until the worker is gone.
    void runQueue()
    {
        click(mbStart);
        ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return !manager().isRunning(); }, 60000));
        TestSupport::runEventLoopFor(50);
    }

    template <class Kind>
    Kind* queue(const std::string& identifier)
    {
        auto* operation = new Kind(identifier);
        manager().add(operation);
        return operation;
    }
};

TEST_F(RepairRunOnLoopDevices, ABackupWhoseFolderWentStopsTheRunAndTheWipeBehindItNeverTouchesTheDisk)
{
    start();
    KIVDevice* device = disk(FLoop->path());
    ASSERT_NE(device, nullptr);
    const std::string before = imageBytes("disk.img");
    std::filesystem::create_directories(FImages.file("backups"));
    auto* backup = queue<OperationBackup>(device->getIdentifier());
    backup->fileName = FImages.file("backups/disk.bin");
    auto* wipe = queue<OperationWipe>(device->getIdentifier());
    // The folder chosen in the wizard is gone by the time the run starts.
    std::filesystem::remove_all(FImages.file("backups"));

    runQueue();
    EXPECT_EQ(backup->getStatus().state, osFailed);
    EXPECT_NE(backup->getStatus().result, ErrorCodes::resOK);
    EXPECT_EQ(wipe->getStatus().state, osPending);
    EXPECT_TRUE(imageBytes("disk.img") == before) << "the disk was written";
    EXPECT_TRUE(FFrame->button(mbStart)->IsEnabled());
    EXPECT_FALSE(FFrame->button(mbCancel)->IsEnabled());
}

TEST_F(RepairRunOnLoopDevices, ARestoreWhoseImageWentStopsTheRunTheSameWay)
{
    start();
    KIVDevice* device = disk(FLoop->path());
    ASSERT_NE(device, nullptr);
    const std::string before = imageBytes("disk.img");
    auto* restore = queue<OperationRestore>(device->getIdentifier());
    restore->fileName = FImages.file("removed.bin");
    auto* wipe = queue<OperationWipe>(device->getIdentifier());

    runQueue();
    EXPECT_EQ(restore->getStatus().state, osFailed);
    EXPECT_EQ(wipe->getStatus().state, osPending);
    EXPECT_TRUE(imageBytes("disk.img") == before) << "the disk was written";
    EXPECT_TRUE(FFrame->button(mbStart)->IsEnabled());
}

// The backup's image on a small tmpfs that has no room for it: each Start
// runs the backup first and stops again while the room is short, leaving the
// disk as it was; once room is made, the image holds the disk as it was and
// only then is the disk wiped.
TEST_F(RepairRunOnLoopDevices, StartAfterAFailedBackupBacksUpFirstAndWipesOnlyOnceTheImageIsWhole)
{
    constexpr size_t megabyte = 1024 * 1024;
    std::unique_ptr<TestSupport::LoopDevice> small = attach("small.img", 4);
    ASSERT_TRUE(small && small->available());
    TestSupport::ScopedTmpfs room(6 * megabyte);
    ASSERT_TRUE(room.mounted()) << "cannot mount a tmpfs on " << room.path();
    const std::string filler = room.path() + "/filler";
    const std::string image = room.path() + "/disk.bin";
    std::ofstream(filler, std::ios::binary).write(std::string(4 * megabyte, '\x5A').data(),
                                                  static_cast<std::streamsize>(4 * megabyte));
    ASSERT_EQ(std::filesystem::file_size(filler), 4 * megabyte);
    start();
    KIVDevice* device = disk(small->path());
    ASSERT_NE(device, nullptr);
    const std::string before = imageBytes("small.img");
    auto* backup = queue<OperationBackup>(device->getIdentifier());
    backup->fileName = image;
    auto* wipe = queue<OperationWipe>(device->getIdentifier());

    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        runQueue();
        EXPECT_EQ(backup->getStatus().state, osFailed);
        EXPECT_EQ(backup->getStatus().result, ErrorCodes::resOutOfSpace);
        EXPECT_EQ(wipe->getStatus().state, osPending);
        EXPECT_TRUE(imageBytes("small.img") == before) << "the disk was written";
        EXPECT_FALSE(std::filesystem::exists(image));
        EXPECT_TRUE(FFrame->button(mbStart)->IsEnabled());
    }

    std::filesystem::remove(filler);
    runQueue();
    EXPECT_EQ(backup->getStatus().state, osCompleted) << static_cast<int>(backup->getStatus().result);
    EXPECT_EQ(wipe->getStatus().state, osCompleted) << static_cast<int>(wipe->getStatus().result);
    std::string saved;
    EXPECT_TRUE(Files::readFileContent(image, saved));
    EXPECT_TRUE(saved == before) << "the image is not the disk as it was (" << saved.size() << " bytes)";
    EXPECT_TRUE(imageBytes("small.img") == std::string(before.size(), '\0')) << "the disk was not wiped";
    EXPECT_FALSE(FFrame->button(mbStart)->IsEnabled());
}

TEST_F(RepairRunOnLoopDevices, AFailedWipeOnAReadOnlyDeviceOrAFailedBenchmarkLetsTheRunGoOn)
{
    std::unique_ptr<TestSupport::LoopDevice> readOnly = attach("readonly.img", 8, "-r");
    ASSERT_TRUE(readOnly && readOnly->available());
    start();
    KIVDevice* locked = disk(readOnly->path());
    KIVDevice* device = disk(FLoop->path());
    ASSERT_NE(locked, nullptr);
    ASSERT_NE(device, nullptr);
    auto* wipe = queue<OperationWipe>(locked->getIdentifier());
    // No request size: the benchmark fails as it begins.
    auto* broken = queue<OperationBenchmarkSequentialRead>(device->getIdentifier());
    broken->blocksPerOperation = 0;
    auto* read = queue<OperationBenchmarkSequentialRead>(device->getIdentifier());
    read->blocksPerOperation = 64;
    read->maxMB = 4;

    runQueue();
    EXPECT_EQ(wipe->getStatus().state, osFailed);
    EXPECT_EQ(broken->getStatus().state, osFailed);
    EXPECT_EQ(read->getStatus().state, osCompleted) << static_cast<int>(read->getStatus().result);
}

} // namespace

namespace
{

// Linux does not remount after a run and re-reads a rewritten partition
// table: the list must show what the system holds now.
TEST_F(RepairRunOnLoopDevices, ARunThatWroteADiskMarksTheListForARebuildAfterIt)
{
    std::unique_ptr<TestSupport::LoopDevice> scratch = attach("scratch.img", 4);
    ASSERT_TRUE(scratch && scratch->available());
    start();
    KIVDevice* device = disk(scratch->path());
    ASSERT_NE(device, nullptr);
    auto* wipe = queue<OperationWipe>(device->getIdentifier());
    ASSERT_FALSE(FFrame->isDeviceListChanged());

    runQueue();
    EXPECT_EQ(wipe->getStatus().state, osCompleted) << static_cast<int>(wipe->getStatus().result);
    ASSERT_TRUE(manager().devicesChanged());
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return !FFrame->isDeviceListChanged(); }, 10000));
    // The end of that run, told again: the mark is set at once and served
    // on the next idle event.
    FFrame->onAllOperationsFinished();
    EXPECT_TRUE(FFrame->isDeviceListChanged());
    EXPECT_TRUE((*FRun)->waitForDeviceList());
    EXPECT_EQ(disk(scratch->path())->getIdentifier(), device->getIdentifier());
}

} // namespace
