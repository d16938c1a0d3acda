// A disk replaced under its name, in the real main window over loop devices
// of the test's own (KIVAPX_INCLUDE_LOOP=1): a loop number reused by
// another image. What was queued for the first disk never touches the
// newcomer, its rows say that its device went, and the figures of a
// finished run stay with the disk they came from. Needs root to attach
// loop devices; skips itself otherwise.

#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationFormat.h"
#include "app/Operation/OperationWipe.h"
#include "app/Operation/PatternOperations.h"
#include "app/gui/GridCellPainting.h"
#include "app/gui/KIVReport.h"
#include "core/FileContent.h"
#include "core/TextConversion.h"
#include "devices/Device.h"
#include "tests/app/gui/TestProgram.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/ShownDialog.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/grid.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace
{

using namespace Operations;

constexpr int chosenMB = 8;
constexpr int newcomerMB = 12;

class ReplacedDiskOnLoopDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = TestSupport::loopSkipReason(); !reason.empty())
            GTEST_SKIP() << reason;
        makeImage("chosen.img", chosenMB, 1);
        makeImage("newcomer.img", newcomerMB, 2);
        FLoop = std::make_unique<TestSupport::LoopDevice>(FImages.file("chosen.img"));
        ASSERT_TRUE(FLoop->available()) << FLoop->reason();
    }

    // Each 512-byte block holds its number and the image's salt.
    void makeImage(const std::string& name, int megabytes, uint32_t salt)
    {
        std::ofstream out(FImages.file(name), std::ios::binary);
        std::vector<char> block(512);
        for (uint32_t number = 0; number < static_cast<uint32_t>(megabytes) * 2048; ++number)
        {
            for (size_t offset = 0; offset + 8 <= block.size(); offset += 8)
            {
                std::memcpy(block.data() + offset, &number, 4);
                std::memcpy(block.data() + offset + 4, &salt, 4);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }

    std::string imageBytes(const std::string& name) const
    {
        std::string bytes;
        EXPECT_TRUE(Files::readFileContent(FImages.file(name), bytes));
        return bytes;
    }

    void start()
    {
        // The shipped texts: what they say of a device that went is the point.
        FRun = std::make_unique<MainTest::ProgramSandbox>(MainTest::builtContent({KIV_CONTENT_DIR, false}));
        ASSERT_TRUE((*FRun)->waitForDeviceList());
        FFrame = (*FRun)->frame();
    }

    // Detaches the test's disk and keeps the attach lock to the end of the
    // test: a test program beside would take the number given back at once,
    // and the node would hold another disk where this one must hold none.
    void detachKeepingTheNodeEmpty()
    {
        const std::string node = FLoop->path();
        FNumberHeld = std::make_unique<TestSupport::LoopAttachLock>();
        std::string why;
        ASSERT_TRUE(FLoop->detachHolding(*FNumberHeld, why)) << why;
        ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return TestSupport::loopDetachFinished(node); }, 30000));
    }

    // The loop device over a FAT file system of that size on the whole
    // device, listed as a volume by the program started over it.
    void startOnAFATVolume(uint64_t bytes, KIVDevice*& volume)
    {
        FLoop.reset();
        TestSupport::makeImage(FImages.file("volume.img"), bytes);
        ASSERT_TRUE(TestSupport::formatVfat(FImages.file("volume.img"), "CHOSEN", "1234ABCD"));
        FLoop = std::make_unique<TestSupport::LoopDevice>(FImages.file("volume.img"));
        ASSERT_TRUE(FLoop->available()) << FLoop->reason();
        ASSERT_NO_FATAL_FAILURE(start());
        volume = listed(FLoop->path(), Devices::dcLogical);
        ASSERT_NE(volume, nullptr) << "the file system on " << FLoop->path() << " is not listed as a volume";
    }

    KIVDevice* disk() const { return listed(FLoop->path(), Devices::dcPhysical); }

    KIVDevice* listed(const std::string& node, Devices::EDeviceClass deviceClass) const
    {
        KIVController& controller = (*FRun)->controller();
        for (int index = 0; index < controller.getDeviceCount(); ++index)
        {
            KIVDevice* device = controller.getDevice(index);
            if (device->getPath() == node && device->getDevice()->getDeviceClass() == deviceClass)
                return device;
        }
        return nullptr;
    }

    void click(EMainButton button)
    {
        wxCommandEvent event(wxEVT_BUTTON, FFrame->button(button)->GetId());
        FFrame->button(button)->GetEventHandler()->ProcessEvent(event);
    }

    void rescan()
    {
        click(mbRescan);
        ASSERT_TRUE((*FRun)->waitForDeviceList());
    }

    void replaceDisk()
    {
        std::string why;
        ASSERT_TRUE(FLoop->swapTo(FImages.file("newcomer.img"), why)) << why;
    }

    // Start as a user presses it, once, until the run is over.
    void startRun()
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

    // The row's lines as the operation grid lays them out, joined by blanks.
    std::string rowText(const Operation& operation)
    {
        std::string shown;
        for (const std::string& line : rowLines(*FFrame->operationGrid(), operation.getId()))
            shown += (shown.empty() ? "" : " ") + line;
        return shown;
    }

    // The lines of the row whose cell holds `cell`, as the grid's renderer
    // lays them out on a line wide enough for each.
    static std::vector<std::string> rowLines(wxGrid& grid, const std::string& cell)
    {
        wxGridCellRenderer* renderer = grid.GetCellRenderer(0, 0);
        renderer->DecRef();
        auto* texts = dynamic_cast<GridCellPainting::TextRenderer*>(renderer);
        if (!texts)
            return {"(no text renderer)"};
        for (int row = 0; row < grid.GetNumberRows(); ++row)
        {
            if (grid.GetCellValue(row, 0).utf8_string() != cell)
                continue;
            std::vector<std::string> lines;
            for (const GridCellPainting::CellText& line : texts->cellTexts(grid, row, 0, 4000, false).lines)
                lines.push_back(line.text.utf8_string());
            return lines;
        }
        return {"(no row)"};
    }

    // Start clicked with the pointer, as a user does, until the run is over.
    void clickStart()
    {
        // The splash stays on top of the frame until it closes: the pointer
        // must find the button.
        KIVController& controller = (*FRun)->controller();
        ASSERT_TRUE(TestSupport::runEventLoopUntil(
            [&] { return controller.splashShown() && controller.splashFrame() == nullptr; }, 30000));
        // Not running says the run is over only once the click has started
        // it; a press on a Start that is off does nothing to wait for.
        wxWindow* start = FFrame->button(mbStart);
        const bool enabled = start->IsEnabled();
        int clicks = 0;
        const auto clicked = [&clicks](wxCommandEvent& event) {
            ++clicks;
            event.Skip();
        };
        start->Bind(wxEVT_BUTTON, clicked);
        TestSupport::clickOn(start);
        TestSupport::deliverInput();
        const bool handled = !enabled || TestSupport::runEventLoopUntil([&clicks] { return clicks > 0; }, 30000);
        start->Unbind(wxEVT_BUTTON, clicked);
        ASSERT_TRUE(handled) << "the click never reached Start";
        ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return !manager().isRunning(); }, 60000));
        TestSupport::runEventLoopFor(50);
    }

    // The report of that operation alone, as it is saved.
    std::string report(const Operation& operation)
    {
        int32_t index = -1;
        for (int32_t i = 0; i < manager().getOperationCount(); ++i)
            if (manager().getOperationAt(i) == &operation)
                index = i;
        KIVReport dialog;
        return Utils::toUtf8(dialog.buildReportHTML(Utils::toWide(FImages.path()), [index](int32_t row) {
            return row == index ? std::optional<std::string>("1") : std::nullopt;
        }));
    }

    OperationManager& manager() { return (*FRun)->controller().getOperationManager(); }

    TestSupport::TempDir FImages;
    TestSupport::ScopedEnvironment FIncludeLoop{"KIVAPX_INCLUDE_LOOP", "1"};
    std::unique_ptr<TestSupport::LoopDevice> FLoop;
    std::unique_ptr<MainTest::ProgramSandbox> FRun;
    KIVMain* FFrame = nullptr;
    // Held from a detach that must leave its node empty to the end of the test.
    std::unique_ptr<TestSupport::LoopAttachLock> FNumberHeld;
};

// A wipe, a write benchmark and a restore queued for the first disk; the
// disk is replaced under its name, with or without a rescan before Start.
// Whatever Start is pressed, the newcomer keeps every byte, and it is
// listed as a device of its own.
TEST_F(ReplacedDiskOnLoopDevices, WritesQueuedForTheDiskBeforeNeverTouchTheNewcomer)
{
    for (const bool rescanBeforeStart : {true, false})
    {
        SCOPED_TRACE(rescanBeforeStart ? "rescan before Start" : "no rescan before Start");
        if (!rescanBeforeStart)
        {
            FRun.reset();
            FLoop = std::make_unique<TestSupport::LoopDevice>(FImages.file("chosen.img"));
            ASSERT_TRUE(FLoop->available()) << FLoop->reason();
            makeImage("newcomer.img", newcomerMB, 2);
        }
        start();
        KIVDevice* chosen = disk();
        ASSERT_NE(chosen, nullptr);
        const std::string identifier = chosen->getIdentifier();
        makeImage("restore.img", chosenMB, 3);
        std::vector<Operation*> queued;
        queued.push_back(queue<OperationWipe>(identifier));
        auto* benchmark = queue<OperationBenchmarkSequentialWrite>(identifier);
        benchmark->blocksPerOperation = 64;
        benchmark->maxMB = 1;
        queued.push_back(benchmark);
        auto* restore = queue<OperationRestore>(identifier);
        restore->fileName = FImages.file("restore.img");
        queued.push_back(restore);

        replaceDisk();
        const std::string newcomerBefore = imageBytes("newcomer.img");
        if (rescanBeforeStart)
        {
            rescan();
            for (const Operation* operation : queued)
            {
                const std::string text = rowText(*operation);
                EXPECT_NE(text.find(FLoop->path() + " (device no longer listed)"), std::string::npos) << text;
                EXPECT_NE(text.find("Will not run"), std::string::npos) << text;
                EXPECT_EQ(text.find("Waiting for Start"), std::string::npos) << text;
            }
        }
        for (int press = 0; press < 6 && manager().hasPendingOperations(); ++press)
            startRun();

        EXPECT_TRUE(imageBytes("newcomer.img") == newcomerBefore) << "the newcomer was written";
        for (const Operation* operation : queued)
            EXPECT_NE(operation->getStatus().state, osCompleted) << operation->getId();
        // The run that found the newcomer says why, and has the list read
        // again: the newcomer is a device of its own.
        TestSupport::runEventLoopUntil([&] { return disk() != chosen; }, 30000);
        KIVDevice* newcomer = disk();
        ASSERT_NE(newcomer, nullptr);
        EXPECT_NE(newcomer->getIdentifier(), identifier);
        EXPECT_EQ((*FRun)->controller().findKnownDevice(identifier), nullptr);
        const std::string wipeRow = rowText(*queued.front());
        EXPECT_NE(wipeRow.find(FLoop->path() + " (device no longer listed)"), std::string::npos) << wipeRow;
        if (!rescanBeforeStart)
        {
            EXPECT_EQ(queued.front()->getStatus().replacedNode, FLoop->path());
            EXPECT_NE(wipeRow.find("The disk at " + FLoop->path() + " is not the one chosen"), std::string::npos)
                << wipeRow;
        }
    }
}

// A backup never makes an image of another disk than the one chosen: no
// image, no temporary beside it.
TEST_F(ReplacedDiskOnLoopDevices, ABackupOfTheDiskBeforeMakesNoImageOfTheNewcomer)
{
    start();
    KIVDevice* chosen = disk();
    ASSERT_NE(chosen, nullptr);
    const std::string folder = FImages.file("backups");
    std::filesystem::create_directories(folder);
    auto* backup = queue<OperationBackup>(chosen->getIdentifier());
    backup->fileName = folder + "/disk.img";
    replaceDisk();
    startRun();
    EXPECT_EQ(backup->getStatus().state, osFailed);
    EXPECT_EQ(backup->getStatus().replacedNode, FLoop->path());
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "an image or its temporary was left";
}

// The figures of a finished run stay with the disk they came from: the row
// and the report name it with the size it had, whether another disk came
// under its name or none did.
TEST_F(ReplacedDiskOnLoopDevices, FiguresOfAFinishedRunStayWithTheDiskTheyCameFrom)
{
    for (const bool successor : {true, false})
    {
        SCOPED_TRACE(successor ? "a larger disk under the name" : "the disk simply gone");
        if (!successor)
        {
            FRun.reset();
            FLoop = std::make_unique<TestSupport::LoopDevice>(FImages.file("chosen.img"));
            ASSERT_TRUE(FLoop->available()) << FLoop->reason();
        }
        start();
        KIVDevice* chosen = disk();
        ASSERT_NE(chosen, nullptr);
        auto* benchmark = queue<OperationBenchmarkRandomRead>(chosen->getIdentifier());
        benchmark->blocksPerOperation = 1;
        benchmark->maxMB = 1;
        startRun();
        ASSERT_EQ(benchmark->getStatus().state, osCompleted);
        const std::string rowBefore = rowText(*benchmark);
        const std::string statusLine = rowBefore.substr(rowBefore.find("Finished"));
        ASSERT_NE(statusLine.find("IOPS"), std::string::npos) << rowBefore;
        const std::string reportBefore = report(*benchmark);
        ASSERT_NE(reportBefore.find("8.0 MiB"), std::string::npos);

        if (successor)
            replaceDisk();
        else
            FLoop.reset();
        rescan();

        const std::string row = rowText(*benchmark);
        EXPECT_NE(row.find(statusLine), std::string::npos) << "before: " << rowBefore << "\nnow: " << row;
        EXPECT_EQ(row.find('?'), std::string::npos) << row;
        EXPECT_NE(row.find("(device no longer listed)"), std::string::npos) << row;
        const std::string document = report(*benchmark);
        EXPECT_NE(document.find("8.0 MiB"), std::string::npos) << document;
        EXPECT_EQ(document.find("12.0 MiB"), std::string::npos) << document;
        EXPECT_NE(document.find("Device no longer listed"), std::string::npos) << document;
        EXPECT_EQ(document.find("? IOPS"), std::string::npos) << document;
        // The same figures the row shows, as the report words them.
        const std::string figures = statusLine.substr(std::strlen("Finished: "));
        EXPECT_NE(reportBefore.find(figures), std::string::npos) << figures;
        EXPECT_NE(document.find(figures), std::string::npos) << figures;
    }
}

// A backup queued for one disk and read benchmarks for another; the first
// disk is replaced under its name. Start, pressed twice with the pointer,
// runs the benchmarks; the backup's row says it cannot run and why, and the
// report's list of tasks says what the window says, task by task.
TEST_F(ReplacedDiskOnLoopDevices, ABackupOfAReplacedDiskHoldsBackNothingOfAnotherDisk)
{
    makeImage("other.img", chosenMB, 4);
    TestSupport::LoopDevice other(FImages.file("other.img"));
    ASSERT_TRUE(other.available()) << other.reason();
    start();
    KIVDevice* chosen = disk();
    KIVDevice* second = listed(other.path(), Devices::dcPhysical);
    ASSERT_NE(chosen, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string folder = FImages.file("backups");
    std::filesystem::create_directories(folder);
    auto* backup = queue<OperationBackup>(chosen->getIdentifier());
    backup->fileName = folder + "/disk.img";
    std::vector<OperationPatternIO*> benchmarks = {queue<OperationBenchmarkSequentialRead>(second->getIdentifier()),
                                                   queue<OperationBenchmarkRandomRead>(second->getIdentifier()),
                                                   queue<OperationBenchmarkButterflyRead>(second->getIdentifier())};
    for (OperationPatternIO* benchmark : benchmarks)
    {
        benchmark->blocksPerOperation = 64;
        benchmark->maxMB = 1;
    }
    replaceDisk();

    for (int press = 0; press < 2; ++press)
        ASSERT_NO_FATAL_FAILURE(clickStart());
    for (const OperationPatternIO* benchmark : benchmarks)
        EXPECT_EQ(benchmark->getStatus().state, osCompleted)
            << benchmark->getId() << ": " << ErrorCodes::resultName(benchmark->getStatus().result);
    EXPECT_EQ(backup->getStatus().state, osFailed);
    EXPECT_EQ(backup->getStatus().replacedNode, FLoop->path());
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "an image or its temporary was left";
    EXPECT_FALSE(FFrame->button(mbStart)->IsEnabled()) << "nothing is left for a Start to do";

    // The run that found the newcomer has the list read again.
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return disk() != chosen; }, 30000));
    const std::string row = rowText(*backup);
    EXPECT_NE(row.find(FLoop->path() + " (device no longer listed)"), std::string::npos) << row;
    EXPECT_NE(row.find("Failed: The disk at " + FLoop->path() + " is not the one chosen"), std::string::npos) << row;
    EXPECT_NE(row.find("set the task up again"), std::string::npos) << row;
    EXPECT_EQ(row.find("Start"), std::string::npos) << "no Start can run it: " << row;

    // The report's list, as the report window lays it out: each task's
    // status line is the window's.
    auto* reportWindow = new KIVReport(FFrame, KIVReport::dialogWindowId, "KIVReport", wxDefaultPosition,
                                       wxSize(800, 560), wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL);
    wxGrid& list = *reportWindow->selectionGrid();
    std::vector<const Operation*> queued = {backup};
    queued.insert(queued.end(), benchmarks.begin(), benchmarks.end());
    for (size_t index = 0; index < queued.size(); ++index)
    {
        const std::vector<std::string> window = rowLines(*FFrame->operationGrid(), queued[index]->getId());
        const std::vector<std::string> listedInReport =
            rowLines(list, list.GetCellValue(static_cast<int>(index), 0).utf8_string());
        ASSERT_EQ(window.size(), 2u) << queued[index]->getId();
        ASSERT_EQ(listedInReport.size(), 2u) << queued[index]->getId();
        EXPECT_EQ(listedInReport[1], window[1]) << queued[index]->getId();
    }
    reportWindow->Destroy();
    const std::string document = report(*backup);
    EXPECT_NE(document.find("is not the one chosen"), std::string::npos) << document;
    EXPECT_EQ(document.find("Waiting for Start"), std::string::npos) << document;
}

// What a Start will do is told before it is pressed: a failed backup whose
// disk is still listed runs again first and holds back the write behind
// it; once its disk is gone, the row says neither will run, and the report
// says the same.
TEST_F(ReplacedDiskOnLoopDevices, TheRowsTellWhatTheNextStartDoes)
{
    start();
    KIVDevice* chosen = disk();
    ASSERT_NE(chosen, nullptr);
    auto* backup = queue<OperationBackup>(chosen->getIdentifier());
    backup->fileName = FImages.file("no folder/disk.img");
    auto* wipe = queue<OperationWipe>(chosen->getIdentifier());
    const std::string before = imageBytes("chosen.img");
    ASSERT_NO_FATAL_FAILURE(clickStart());
    ASSERT_EQ(backup->getStatus().state, osFailed);
    ASSERT_EQ(wipe->getStatus().state, osPending);
    EXPECT_NE(rowText(*backup).find("It runs again at the next Start"), std::string::npos) << rowText(*backup);
    EXPECT_NE(rowText(*wipe).find("runs once the backup before it on its device has succeeded"), std::string::npos)
        << rowText(*wipe);
    EXPECT_TRUE(FFrame->button(mbStart)->IsEnabled());

    const std::string node = FLoop->path();
    FLoop.reset();
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return TestSupport::loopDetachFinished(node); }, 30000));
    rescan();
    EXPECT_NE(rowText(*backup).find("it will not run again"), std::string::npos) << rowText(*backup);
    EXPECT_NE(rowText(*wipe).find("Will not run: the backup before it on its device cannot run"), std::string::npos)
        << rowText(*wipe);
    EXPECT_NE(report(*wipe).find("Will not run: the backup before it"), std::string::npos) << report(*wipe);
    ASSERT_NO_FATAL_FAILURE(clickStart());
    EXPECT_EQ(wipe->getStatus().state, osFailed);
    EXPECT_EQ(wipe->getStatus().lostGuardKind, okRepairBackup);
    EXPECT_NE(rowText(*wipe).find("Not run: the backup before it on its device could not run"), std::string::npos)
        << rowText(*wipe);
    EXPECT_TRUE(imageBytes("chosen.img") == before) << "the disk was written";
    EXPECT_FALSE(FFrame->button(mbStart)->IsEnabled());
}

// The disk detached and Start pressed without a Rescan: the rows say it was
// removed, not replaced; the backup's row keeps every sentence of why from
// one Start to the next, the wipe it held back says once that it did not
// run, and the report gives no figures for a task that moved no byte.
TEST_F(ReplacedDiskOnLoopDevices, ADiskDetachedBeforeStartIsToldAsRemoved)
{
    start();
    KIVDevice* chosen = disk();
    ASSERT_NE(chosen, nullptr);
    const std::string folder = FImages.file("backups");
    std::filesystem::create_directories(folder);
    auto* backup = queue<OperationBackup>(chosen->getIdentifier());
    backup->fileName = folder + "/disk.img";
    auto* wipe = queue<OperationWipe>(chosen->getIdentifier());
    const std::string node = FLoop->path();
    ASSERT_NO_FATAL_FAILURE(detachKeepingTheNodeEmpty());

    ASSERT_NO_FATAL_FAILURE(clickStart());
    ASSERT_EQ(backup->getStatus().state, osFailed);
    EXPECT_EQ(backup->getStatus().removedNode, node);
    EXPECT_EQ(backup->getStatus().replacedNode, "");
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "an image or its temporary was left";
    // The run has the list read again: the disk is gone from it.
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return listed(node, Devices::dcPhysical) == nullptr; }, 5000));
    const std::string first = rowText(*backup);
    EXPECT_NE(first.find("Failed: No disk is at " + node + " now: the disk chosen was removed"), std::string::npos)
        << first;
    EXPECT_EQ(first.find("not the one chosen"), std::string::npos) << first;
    EXPECT_NE(first.find("Its device is no longer listed"), std::string::npos) << first;

    ASSERT_NO_FATAL_FAILURE(clickStart());
    EXPECT_EQ(rowText(*backup), first) << "the second Start took a sentence away";
    ASSERT_EQ(wipe->getStatus().state, osFailed);
    const std::string wipeRow = rowText(*wipe);
    EXPECT_NE(wipeRow.find("Not run: the backup before it on its device could not run"), std::string::npos)
        << wipeRow;
    EXPECT_EQ(wipeRow.find("Failed"), std::string::npos) << "one state word: " << wipeRow;
    const std::string document = report(*wipe);
    EXPECT_NE(document.find("none: not a byte was read or written"), std::string::npos) << document;
    EXPECT_EQ(document.find("0 bytes"), std::string::npos) << document;
}

// Detached and listed no more when Start is pressed: the row says removed
// before Start and after it.
TEST_F(ReplacedDiskOnLoopDevices, ADiskDetachedAndRescannedIsToldAsRemoved)
{
    start();
    KIVDevice* chosen = disk();
    ASSERT_NE(chosen, nullptr);
    auto* wipe = queue<OperationWipe>(chosen->getIdentifier());
    const std::string node = FLoop->path();
    ASSERT_NO_FATAL_FAILURE(detachKeepingTheNodeEmpty());
    rescan();
    const std::string before = rowText(*wipe);
    EXPECT_NE(before.find("Will not run: the device it was set up for was removed since"), std::string::npos)
        << before;
    ASSERT_NO_FATAL_FAILURE(clickStart());
    EXPECT_EQ(wipe->getStatus().removedNode, node);
    const std::string after = rowText(*wipe);
    EXPECT_NE(after.find("No disk is at " + node + " now"), std::string::npos) << after;
    EXPECT_EQ(after.find("replaced"), std::string::npos) << after;
}

// A format of a volume whose disk was replaced under its name (a file system
// on the whole loop device) is refused by the check, and its row says so.
TEST_F(ReplacedDiskOnLoopDevices, AFormatRefusedByTheCheckSaysTheDiskWasReplaced)
{
    if (!TestSupport::haveProgram("mkfs.fat"))
        GTEST_SKIP() << "mkfs.fat missing (scripts/install-deps installs it)";
    KIVDevice* volume = nullptr;
    ASSERT_NO_FATAL_FAILURE(startOnAFATVolume(8u << 20, volume));
    auto* format = queue<OperationFormat>(volume->getIdentifier());
    format->quickFormat = true;
    replaceDisk();
    const std::string newcomerBefore = imageBytes("newcomer.img");
    ASSERT_NO_FATAL_FAILURE(clickStart());
    EXPECT_EQ(format->getStatus().state, osFailed);
    EXPECT_EQ(format->getStatus().replacedNode, FLoop->path());
    const std::string row = rowText(*format);
    EXPECT_NE(row.find("Failed: The disk at " + FLoop->path() + " is not the one chosen"), std::string::npos) << row;
    EXPECT_TRUE(imageBytes("newcomer.img") == newcomerBefore) << "the newcomer was formatted";
}

// A FAT format of a 64 MiB volume through the window: mkfs.fat makes FAT16
// there, and the row and the report name what was made, read back from the
// volume.
TEST_F(ReplacedDiskOnLoopDevices, AFormatNamesTheFileSystemItMade)
{
    if (!TestSupport::haveProgram("mkfs.fat"))
        GTEST_SKIP() << "mkfs.fat missing (scripts/install-deps installs it)";
    KIVDevice* volume = nullptr;
    ASSERT_NO_FATAL_FAILURE(startOnAFATVolume(64u << 20, volume));
    auto* format = queue<OperationFormat>(volume->getIdentifier());
    format->quickFormat = true;
    ASSERT_NO_FATAL_FAILURE(clickStart());
    ASSERT_EQ(format->getStatus().state, osCompleted) << ErrorCodes::resultName(format->getStatus().result);
    const std::string row = rowText(*format);
    EXPECT_NE(row.find("Finished: the volume has its new FAT16 file system"), std::string::npos) << row;
    const std::string document = report(*format);
    EXPECT_NE(document.find("new FAT16 file system"), std::string::npos) << document;
}

} // namespace
