/*
 * Checks that Finish queues operations in slot order and with their edited parameters, even when a
 * lower slot's operation was made last and so has the higher id. The tests drive the controllers
 * without a wizard dialog: they tick slots on a list page, edit the held operations, call commit()
 * and read the manager's queue. The last test goes on to run the queue on a loop disk, where a
 * wrong order would leave a backup of wiped data.
 */
#include "app/KIVController.h"
#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationManager.h"
#include "app/Operation/OperationWipe.h"
#include "app/Operation/OperationPatternIO.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "app/wizard/WizardControllerBenchmark.h"
#include "app/wizard/WizardControllerDiagnostics.h"
#include "app/wizard/WizardControllerRepair.h"
#include "devices/Device.h"
#include "devices/DeviceManager.h"
#include "tests/app/Operation/QuietListener.h"
#include "tests/app/wizard/WizardTestKit.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{

using Operations::OperationBackupRestore;
using WizardTest::PageHost;

// Makes exactly the given slots ticked; row and slot numbers are the same here. SetValue() sends
// no click event, so no warning has to be answered. leavePage(0) then brings the held operations
// in line with the ticks and has to run before the page is destroyed at the end of this function.
void selectRunSlots(WizardControllerFamily& controller, wxWindow* parent, std::initializer_list<int> slots)
{
    std::unique_ptr<KIVWizardPage> page(controller.createPage(0, parent));
    auto* list = dynamic_cast<KIVWizardPageOperationList*>(page.get());
    ASSERT_NE(list, nullptr);
    for (int slot = 0; slot < controller.getSlotCount(); ++slot)
        list->rowCheckBox(slot)->SetValue(std::find(slots.begin(), slots.end(), slot) != slots.end());
    controller.leavePage(0);
}

// Untick slot 0 (Backup), tick slot 1 (Wipe), Next, Previous, tick slot 0:
// its operation is made after slot 1's and draws the later id.
void untickAndTickAgain(WizardControllerFamily& controller, wxWindow* parent)
{
    // Slots that are not listed are cleared as well. A benchmark controller starts with slots 0, 1
    // and 2 ticked and ends up with 0 and 1, which is why its commit adds two operations.
    selectRunSlots(controller, parent, {1});
    selectRunSlots(controller, parent, {0, 1});
}

std::vector<int> kindsInQueue(Operations::OperationManager& manager)
{
    std::vector<int> kinds;
    for (int32_t index = 0; index < manager.getOperationCount(); ++index)
        kinds.push_back(manager.getOperationAt(index)->getKind());
    return kinds;
}

// The backup has the later id, so a queue ordered by id would hold 13, 12; the expected 12, 13 is
// the slot order. The queue is not started, so the backup path is merely carried along.
TEST(WizardRunOrder, FinishQueuesInSlotOrderWithTheEditedParameters)
{
    PageHost host;
    WizardControllerRepair repair(host.controller().findDevice(PageHost::volumeId));
    untickAndTickAgain(repair, host.frame());
    auto& backup = static_cast<OperationBackupRestore&>(*repair.getOperation(0));
    auto& wipe = static_cast<Operations::OperationWipe&>(*repair.getOperation(1));
    ASSERT_GT(backup.getId(), wipe.getId()) << "made after the wipe";
    backup.fileName = "/images/before-wipe.img";
    wipe.method = Operations::wmTwoPassRandom;
    repair.commit();
    Operations::OperationManager& manager = host.controller().getOperationManager();
    // From here on the operations are read from the queue, because commit() has emptied the slots
    // that backup and wipe referred to.
    EXPECT_EQ(kindsInQueue(manager), (std::vector<int>{12, 13}));
    const auto* queuedBackup = dynamic_cast<const OperationBackupRestore*>(manager.getOperationAt(0));
    const auto* queuedWipe = dynamic_cast<const Operations::OperationWipe*>(manager.getOperationAt(1));
    ASSERT_NE(queuedBackup, nullptr);
    ASSERT_NE(queuedWipe, nullptr);
    EXPECT_EQ(queuedBackup->fileName, "/images/before-wipe.img");
    EXPECT_EQ(queuedWipe->method, Operations::wmTwoPassRandom);
    EXPECT_EQ(repair.getOperation(0), nullptr);
    EXPECT_EQ(repair.getOperation(1), nullptr);
}

// One edited parameter of a benchmark or diagnostic run, at a value none of
// the defaults (50 %, 200 MB, 30 s, 32 blocks) has.
struct PatternParameter
{
    const char* name;
    std::function<void(Operations::OperationPatternIO&)> edit;
    // Pairs with edit: it tells whether an operation still has the value that edit has set. Exact
    // comparison works for the start position too, since 0.25 has an exact binary form.
    std::function<bool(const Operations::OperationPatternIO&)> kept;
};

const std::vector<PatternParameter>& patternParameters()
{
    using Operations::OperationPatternIO;
    static const std::vector<PatternParameter> table = {
        {"time limit", [](OperationPatternIO& o) { o.maxSeconds = 11; },
         [](const OperationPatternIO& o) { return o.maxSeconds == 11; }},
        {"data limit", [](OperationPatternIO& o) { o.maxMB = 77; },
         [](const OperationPatternIO& o) { return o.maxMB == 77; }},
        {"start position", [](OperationPatternIO& o) { o.startPosition = 0.25f; },
         [](const OperationPatternIO& o) { return o.startPosition == 0.25f; }},
        {"blocks per request", [](OperationPatternIO& o) { o.blocksPerOperation = 8; },
         [](const OperationPatternIO& o) { return o.blocksPerOperation == 8; }},
    };
    return table;
}

// Slot 0 unticked and ticked again draws a later id than slot 1, so Finish
// makes both afresh in slot order: what the pages edited goes with them.
TEST(WizardRunOrder, FinishKeepsEveryEditedPatternParameter)
{
    PageHost host;
    Operations::OperationManager& manager = host.controller().getOperationManager();
    KIVDevice* disk = host.controller().findDevice(PageHost::diskId);
    // The controllers are built by functions so that each one is made inside its own round of the
    // loop, after the one before has been committed and destroyed.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<WizardControllerFamily>()>>> families = {
        {"benchmark", [&] { return std::make_unique<WizardControllerBenchmark>(disk); }},
        {"diagnostics", [&] { return std::make_unique<WizardControllerDiagnostics>(disk); }},
    };
    for (const auto& [family, make] : families)
    {
        SCOPED_TRACE(family);
        std::unique_ptr<WizardControllerFamily> controller = make();
        untickAndTickAgain(*controller, host.frame());
        ASSERT_NE(controller->getOperation(0), nullptr);
        ASSERT_NE(controller->getOperation(1), nullptr);
        ASSERT_GT(controller->getOperation(0)->getId(), controller->getOperation(1)->getId());
        // Noted before the commit, as the slots are empty afterwards.
        const int kinds[2] = {controller->getOperation(0)->getKind(), controller->getOperation(1)->getKind()};
        for (int slot = 0; slot < 2; ++slot)
            for (const PatternParameter& parameter : patternParameters())
                parameter.edit(dynamic_cast<Operations::OperationPatternIO&>(*controller->getOperation(slot)));
        // Both families share one manager, so positions count from the queue's present end: the
        // benchmark's operations are at 0 and 1, the diagnostic ones at 2 and 3.
        const int32_t before = manager.getOperationCount();
        controller->commit();
        ASSERT_EQ(manager.getOperationCount(), before + 2);
        for (int slot = 0; slot < 2; ++slot)
        {
            const auto* queued = dynamic_cast<const Operations::OperationPatternIO*>(manager.getOperationAt(before + slot));
            ASSERT_NE(queued, nullptr);
            EXPECT_EQ(queued->getKind(), kinds[slot]) << "queued in slot order";
            for (const PatternParameter& parameter : patternParameters())
                EXPECT_TRUE(parameter.kept(*queued)) << "slot " << slot << " lost its " << parameter.name;
        }
    }
}

TEST(WizardRunOrder, TheWorkerBacksUpBeforeItWipesOnALoopDisk)
{
    if (const std::string reason = TestSupport::loopSkipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    constexpr size_t bytes = 2 * 1024 * 1024;
    TestSupport::TempDir dir;
    std::vector<char> pattern(bytes);
    // Gives 13, 20, 27 and so on, and repeats after 256 bytes with each byte value once. The data
    // is thus easy to tell from the zeros the wipe leaves.
    for (size_t index = 0; index < bytes; ++index)
        pattern[index] = static_cast<char>((index * 7 + 13) & 0xFF);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the loop device is attached to it.
    std::ofstream(dir.file("disk.img"), std::ios::binary).write(pattern.data(), static_cast<std::streamsize>(bytes));
    TestSupport::LoopDevice loop(dir.file("disk.img"));
    ASSERT_TRUE(loop.available()) << loop.reason();
    TestSupport::ScopedEnvironment includeLoop("KIVAPX_INCLUDE_LOOP", "1");

    PageHost host;
    host.controller().setDeviceManagerFactory(&Devices::DeviceManager::create);
    host.controller().refreshDevices();
    KIVDevice* disk = nullptr;
    // The wipe writes to a real device, so the target is picked by the path of the loop device
    // made above. If it is not listed, the test ends before anything is queued.
    for (int index = 0; index < host.controller().getDeviceCount(); ++index)
        if (host.controller().getDevice(index)->getPath() == loop.path())
            disk = host.controller().getDevice(index);
    ASSERT_NE(disk, nullptr);

    WizardControllerRepair repair(disk);
    untickAndTickAgain(repair, host.frame());
    static_cast<OperationBackupRestore&>(*repair.getOperation(0)).fileName = dir.file("backup.img");
    EXPECT_EQ(repair.validateOperations(), "");
    repair.commit();

    Operations::OperationManager& manager = host.controller().getOperationManager();
    OperationTests::StartRecorder order;
    manager.addListener(&order);
    manager.start();
    // The queue advances through tick(), called about every 10 ms; the 120 s limit keeps a stuck
    // operation from hanging the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (manager.isRunning() && std::chrono::steady_clock::now() < end)
    {
        manager.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Removed before the next ASSERT, which may leave the function and destroy the recorder while
    // the manager still exists.
    manager.removeListener(&order);
    ASSERT_FALSE(manager.isRunning());
    EXPECT_EQ(order.kinds, (std::vector<int>{12, 13})) << "started in list order";

    // Starts as zeros, so a missing or short image file differs from the pattern. An image taken
    // after the wipe would differ as well.
    std::vector<char> image(bytes);
    std::ifstream(dir.file("backup.img"), std::ios::binary).read(image.data(), static_cast<std::streamsize>(bytes));
    EXPECT_TRUE(image == pattern) << "the image holds the data from before the wipe";
    // Filled with ones for the same reason: bytes that could not be read back from the device must
    // not pass as wiped.
    std::vector<char> wiped(bytes, 1);
    std::ifstream(loop.path(), std::ios::binary).read(wiped.data(), static_cast<std::streamsize>(bytes));
    EXPECT_TRUE(std::all_of(wiped.begin(), wiped.end(), [](char byte) { return byte == 0; })) << "zeros after";
}

} // namespace
