/*
 * Asks the benchmark, diagnostics and repair wizard controllers whether their operations can run,
 * and compares the text of validateOperations() in full. An empty text lets Finish go on; any
 * other text starts with the reason, followed by details such as the operation and the device. The
 * tests edit the operations that getOperation() hands out, and the next validateOperations() call
 * sees the edit with no step in between. The image tests also change files, slots or a mount
 * between two calls, so the answer has to reflect the state at the moment of the call.
 */
#include "app/KIVController.h"
#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationPatternIO.h"
#include "app/wizard/WizardControllerBenchmark.h"
#include "app/wizard/WizardControllerDiagnostics.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "app/wizard/WizardControllerRepair.h"
#include "tests/app/wizard/WizardTestKit.h"
#include "tests/support/DiskImages.h"
#include "tests/support/ScopedTmpfs.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <unistd.h>

namespace
{

using Operations::OperationBackupRestore;
using Operations::OperationPatternIO;
using WizardTest::PageHost;

// One row of the benchmark table. The edit works on the operation of a controller built for that
// row, and the test appends the operation's name and the device to the refusal.
struct PatternCase
{
    const char* name;
    const char* device;
    std::function<void(OperationPatternIO&)> edit;
    // The message's start; empty when Finish may go on.
    const char* refusal;
};

TEST(FinishCheck, BenchmarkValuesThatCannotRunAreRefusedByName)
{
    PageHost host;
    // Most limits have a row on either side: 0 blocks are refused, 1024 pass and 2048 are refused;
    // a start of 0.99 passes and 1.0 does not. NaN needs its own row because every ordering
    // comparison with it is false, so a test such as start < 0 || start >= 1 would let it through.
    const PatternCase cases[] = {
        {"defaults", PageHost::diskId, [](OperationPatternIO&) {}, ""},
        {"blocks -1", PageHost::diskId, [](OperationPatternIO& op) { op.blocksPerOperation = -1; }, "BlocksPerOperation"},
        {"blocks 0", PageHost::diskId, [](OperationPatternIO& op) { op.blocksPerOperation = 0; }, "BlocksPerOperation"},
        {"blocks 2048", PageHost::diskId, [](OperationPatternIO& op) { op.blocksPerOperation = 2048; },
         "BlocksPerOperation"},
        {"blocks 1024", PageHost::bigDiskId, [](OperationPatternIO& op) { op.blocksPerOperation = 1024; }, ""},
        {"maxMB -1", PageHost::diskId, [](OperationPatternIO& op) { op.maxMB = -1; }, "MaxMB"},
        {"maxMB 0", PageHost::diskId, [](OperationPatternIO& op) { op.maxMB = 0; }, "MaxMB"},
        {"maxSeconds -1", PageHost::diskId, [](OperationPatternIO& op) { op.maxSeconds = -1; }, "MaxSeconds"},
        {"maxSeconds 0", PageHost::diskId, [](OperationPatternIO& op) { op.maxSeconds = 0; }, ""},
        {"start -0.01", PageHost::diskId, [](OperationPatternIO& op) { op.startPosition = -0.01f; }, "StartPosition"},
        {"start 1.0", PageHost::diskId, [](OperationPatternIO& op) { op.startPosition = 1.0f; }, "StartPosition"},
        {"start NaN", PageHost::diskId,
         [](OperationPatternIO& op) { op.startPosition = std::numeric_limits<float>::quiet_NaN(); }, "StartPosition"},
        {"start 0.99", PageHost::diskId, [](OperationPatternIO& op) { op.startPosition = 0.99f; }, ""},
        {"a device smaller than one request", PageHost::diskId,
         [](OperationPatternIO& op) { op.blocksPerOperation = 1024; }, "RangeEmpty"},
        {"3 MB of 4096-byte blocks for 1024-block requests", PageHost::bigDiskId,
         [](OperationPatternIO& op) {
             // One request is 1024 * 4096 = 4194304 bytes, more than 3 MB, so not even one fits
             // the range although both values are within their own limits.
             op.maxMB = 3;
             op.blocksPerOperation = 1024;
         },
         "RangeEmpty"},
        {"4 MB of 4096-byte blocks for 1024-block requests", PageHost::bigDiskId,
         [](OperationPatternIO& op) {
             // Here exactly one request fits, since 4 * 1024 * 1024 = 4194304. The row also pins
             // the unit: with 1000000 bytes to the MB the range would be too short and the row
             // would fail.
             op.maxMB = 4;
             op.blocksPerOperation = 1024;
         },
         ""},
        {"a device that is gone", "/dev/gone", [](OperationPatternIO&) {}, "RangeEmpty"},
    };
    for (const PatternCase& each : cases)
    {
        // A new controller for each row keeps an edit such as 0 blocks from refusing the rows
        // after it.
        WizardControllerBenchmark benchmark(host.controller().findDevice(each.device));
        // Slot 2 is an operation whose start position counts, unlike slot 1 in the next test. If
        // the slot held another type, the cast would give null and the assertion would stop before
        // the edit dereferences it.
        auto* butterfly = dynamic_cast<OperationPatternIO*>(benchmark.getOperation(2));
        ASSERT_NE(butterfly, nullptr);
        each.edit(*butterfly);
        const wxString message = benchmark.validateOperations();
        // The first character is tested because refusal is a plain char pointer; == "" would
        // compare addresses.
        if (*each.refusal == '\0')
        {
            EXPECT_EQ(message, "") << each.name;
            continue;
        }
        // Without a device the first operation in slot order is refused
        // already, and the text marks the device variable as undefined.
        const bool gone = each.device == std::string("/dev/gone");
        const std::string refused = gone ? " BenchmarkSequentialRead " : " BenchmarkButterflyRead ";
        // For 0 blocks this builds "BlocksPerOperation BenchmarkButterflyRead /dev/r&d", for the
        // absent device "RangeEmpty BenchmarkSequentialRead [UDV:Identifier]".
        EXPECT_EQ(message.utf8_string(), each.refusal + refused + (gone ? "[UDV:Identifier]" : each.device)) << each.name;
    }
}

// The random benchmarks start at block 0 and their page shows no start
// slider: a start position the user cannot see or change holds nothing up.
TEST(FinishCheck, RandomBenchmarksIgnoreTheStartPosition)
{
    PageHost host;
    WizardControllerBenchmark benchmark(host.controller().findDevice(PageHost::diskId));
    auto* random = dynamic_cast<OperationPatternIO*>(benchmark.getOperation(1));
    ASSERT_NE(random, nullptr);
    for (const float start : {1.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()})
    {
        random->startPosition = start;
        EXPECT_EQ(benchmark.validateOperations(), "") << start;
    }
    // The start is still NaN from the last pass of the loop, so the refusal must come from MaxMB
    // alone.
    random->maxMB = 0;
    EXPECT_EQ(benchmark.validateOperations(), "MaxMB BenchmarkRandomRead /dev/r&d") << "its other limits still count";
}

TEST(FinishCheck, DiagnosticsCheckOnlyTheirBlocksAndTheRange)
{
    PageHost host;
    WizardControllerDiagnostics diagnostics(host.controller().findDevice(PageHost::volumeId));
    EXPECT_EQ(diagnostics.validateOperations(), "") << "no time, data or start limits of their own";
    auto* second = dynamic_cast<OperationPatternIO*>(diagnostics.getOperation(1));
    // 3000 blocks break the request limit and also exceed this 900-block volume. The expected
    // reason shows that the value's own limit is reported before the range.
    second->blocksPerOperation = 3000;
    EXPECT_EQ(diagnostics.validateOperations(), "BlocksPerOperation DiagnosticRandomRead /dev/r&d1");
    // 1024 is a permitted request size, so now the 900 blocks of the volume decide.
    second->blocksPerOperation = 1024;
    EXPECT_EQ(diagnostics.validateOperations(), "RangeEmpty DiagnosticRandomRead /dev/r&d1") << "900 blocks";
    // The first operation that cannot run, in slot order.
    dynamic_cast<OperationPatternIO*>(diagnostics.getOperation(0))->blocksPerOperation = 0;
    // Slot 1 still holds 1024 and would be refused as RangeEmpty, but slot 0 is reported in its
    // place.
    EXPECT_EQ(diagnostics.validateOperations(), "BlocksPerOperation DiagnosticSequentialRead /dev/r&d1");
}

// Creates the file, or empties an existing one, and then sets its length. The stream is a
// temporary that closes at the end of its statement, and resize_file() needs the file to exist.
void writeSizedFile(const std::string& path, uint64_t bytes)
{
    std::ofstream(path, std::ios::binary).flush();
    std::filesystem::resize_file(path, bytes);
}

// Ticks exactly the slots through a fresh list page.
void selectFinishSlots(WizardControllerFamily& controller, wxWindow* parent, std::initializer_list<int> slots)
{
    // The page lives until this function returns, so leavePage() below still runs with its check
    // boxes in place.
    std::unique_ptr<KIVWizardPage> page(controller.createPage(0, parent));
    auto* list = dynamic_cast<KIVWizardPageOperationList*>(page.get());
    ASSERT_NE(list, nullptr);
    // Every slot is set, not just the listed ones, so ticks left by an earlier selection are
    // cleared.
    for (int slot = 0; slot < controller.getSlotCount(); ++slot)
        list->rowCheckBox(slot)->SetValue(std::find(slots.begin(), slots.end(), slot) != slots.end());
    controller.leavePage(0);
}

// The cast is unchecked: the slot must hold a backup or restore operation, as slots 0 and 3 of the
// repair controller do.
OperationBackupRestore& image(WizardControllerFamily& controller, int slot)
{
    return static_cast<OperationBackupRestore&>(*controller.getOperation(slot));
}

TEST(FinishCheck, ImagesAreCheckedAgainAtFinish)
{
    PageHost host;
    TestSupport::TempDir dir;
    WizardControllerRepair repair(host.controller().findDevice(PageHost::diskId));
    image(repair, 0).fileName = dir.file("b.img");
    EXPECT_EQ(repair.validateOperations(), "");

    // A restore image resized after it was chosen.
    selectFinishSlots(repair, host.frame(), {3});
    // 1000 * 512 = 512000 bytes match the device's 1000 blocks. The single byte added below gives
    // the 512001 in the message.
    writeSizedFile(dir.file("r.img"), 1000 * 512);
    image(repair, 3).fileName = dir.file("r.img");
    EXPECT_EQ(repair.validateOperations(), "");
    std::filesystem::resize_file(dir.file("r.img"), 1000 * 512 + 1);
    EXPECT_EQ(repair.validateOperations(), wxString::FromUTF8("WrongSize " + dir.file("r.img") + " 512001 1000"));

    // The image the same run's backup writes first is not read yet.
    std::filesystem::remove(dir.file("r.img"));
    // With both slots ticked and the same path, the missing file is accepted because slot 0 will
    // have written it before slot 3 reads it.
    selectFinishSlots(repair, host.frame(), {0, 3});
    image(repair, 0).fileName = dir.file("r.img");
    EXPECT_EQ(repair.validateOperations(), "");
    // Once the backup writes elsewhere, nothing in the run creates r.img, so it has to be readable
    // now.
    image(repair, 0).fileName = dir.file("other.img");
    EXPECT_EQ(repair.validateOperations(),
              wxString::FromUTF8("NotReadable " + dir.file("r.img") + " /dev/r&d RepairRestore"));
}

TEST(FinishCheck, ABackupFolderRemountedReadOnlyAfterBrowseIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount and remount a tmpfs";
    PageHost host;
    TestSupport::ScopedTmpfs folder(1 << 20);
    ASSERT_TRUE(folder.mounted());
    WizardControllerRepair repair(host.controller().findDevice(PageHost::diskId));
    auto* backup = static_cast<OperationBackupRestore*>(repair.getOperation(0));
    backup->fileName = folder.path() + "/b.img";
    EXPECT_EQ(repair.validateOperations(), "");
    // Only the mount changes; controller, operation and path stay the same. A read-only mount
    // refuses writes even from root, whom permission bits would not stop.
    ASSERT_EQ(TestSupport::runQuietly("mount -o remount,ro " + TestSupport::shellQuoted(folder.path())), 0);
    EXPECT_EQ(repair.validateOperations(),
              wxString::FromUTF8("NotWritable " + folder.path() + "/b.img /dev/r&d RepairBackup"));
    TestSupport::runQuietly("mount -o remount,rw " + TestSupport::shellQuoted(folder.path()));
}

} // namespace
