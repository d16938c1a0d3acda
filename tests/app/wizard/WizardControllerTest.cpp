/*
 * Drives the wizard controllers for benchmark, diagnostics and repair without a real wizard
 * window, by creating pages, ticking boxes and calling the navigation methods directly. A
 * controller holds one optional operation per slot; page 0 is the list of slots and page n
 * configures slot n - 1. Leaving the list turns its ticks into operations, and nextPage and
 * previousPage then visit just the slots that hold one. A list page must still exist when
 * leavePage(0) is called, because the ticks are kept in its check boxes.
 */
#include "app/KIVController.h"
#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationFormat.h"
#include "app/Operation/OperationPatternIO.h"
#include "app/Operation/OperationWipe.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "app/wizard/WizardControllerBenchmark.h"
#include "app/wizard/WizardControllerDiagnostics.h"
#include "app/wizard/WizardControllerRepair.h"
#include "tests/app/wizard/WizardTestKit.h"
#include "tests/framework/gui/TranslatedStrings.h"
#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace
{

using Operations::Operation;
using Operations::OperationPatternIO;
using WizardTest::PageHost;

// Looks the device up at each call instead of keeping a pointer, so a test that refreshes the
// device list gets the current object.
KIVDevice* disk(PageHost& host)
{
    return host.controller().findDevice(PageHost::diskId);
}

KIVDevice* volume(PageHost& host)
{
    return host.controller().findDevice(PageHost::volumeId);
}

// Gives the kinds in slot order and leaves out empty slots, so the result tells which operations
// exist but not directly where. In a benchmark the kind is 6 plus the slot: slots 0, 2 and 4 give
// 6, 8 and 10.
std::vector<int> heldKinds(const WizardControllerFamily& controller)
{
    std::vector<int> kinds;
    for (int slot = 0; slot < controller.getSlotCount(); ++slot)
        if (const Operation* operation = controller.getOperation(slot))
            kinds.push_back(operation->getKind());
    return kinds;
}

// Ticks exactly the slots on a fresh list page and leaves it, as Next does.
void selectSlots(WizardControllerFamily& controller, wxWindow* parent, const std::set<int>& slots)
{
    std::unique_ptr<KIVWizardPage> page(controller.createPage(0, parent));
    auto* list = dynamic_cast<KIVWizardPageOperationList*>(page.get());
    // A fatal assertion in a helper leaves the helper alone; the calling test carries on with the
    // operations the controller had before.
    ASSERT_NE(list, nullptr);
    for (int slot = 0; slot < controller.getSlotCount(); ++slot)
        list->rowCheckBox(slot)->SetValue(slots.count(slot) > 0);
    // Has to run before the page is released at the end of this function, since the ticks are read
    // from it.
    controller.leavePage(0);
}

// One walk through a wizard: the slots ticked and the page numbers expected. A page number is the
// slot plus one, so slots 0 and 2 give pages 1 and 3.
struct NavigationCase
{
    const char* name;
    bool repair;
    std::set<int> slots;
    // The pages Next walks through from the list, the last one last.
    std::vector<int> pages;
};

TEST(WizardNavigation, NextAndPreviousWalkTheSelectedSlots)
{
    PageHost host;
    const NavigationCase cases[] = {
        {"reads 0 and 2", false, {0, 2}, {1, 3}},
        {"butterfly write alone", false, {5}, {6}},
        {"every slot", false, {0, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}},
        {"the last read and the first write", false, {2, 3}, {3, 4}},
        {"repair backup and restore", true, {0, 3}, {1, 4}},
        {"repair wipe alone", true, {1}, {2}},
        {"repair all four", true, {0, 1, 2, 3}, {1, 2, 3, 4}},
    };
    for (const NavigationCase& each : cases)
    {
        std::unique_ptr<WizardControllerFamily> controller;
        if (each.repair)
            controller = std::make_unique<WizardControllerRepair>(volume(host));
        else
            controller = std::make_unique<WizardControllerBenchmark>(disk(host));
        controller->reset();
        selectSlots(*controller, host.frame(), each.slots);
        // Leaving the list does not move the index; the controller stays on page 0 until nextPage
        // is called.
        EXPECT_TRUE(controller->isFirstPage()) << each.name;
        EXPECT_FALSE(controller->isLastPage()) << each.name;
        EXPECT_TRUE(controller->canAdvance()) << each.name;
        // Image pages go on once they have a file.
        for (const int slot : {0, 3})
            if (auto* image = dynamic_cast<Operations::OperationBackupRestore*>(controller->getOperation(slot)))
                image->fileName = "/images/x.img";
        std::vector<int> walked;
        for (size_t step = 0; step < each.pages.size(); ++step)
        {
            controller->nextPage();
            walked.push_back(controller->getPageIndex());
            // The last page is the one after which no further slot holds an operation. With slots
            // 0 and 2, page 1 is not the last and page 3 is.
            EXPECT_EQ(controller->isLastPage(), step + 1 == each.pages.size()) << each.name << " page " << walked.back();
            EXPECT_TRUE(controller->canAdvance()) << each.name << " page " << walked.back();
            EXPECT_FALSE(controller->isFirstPage());
        }
        EXPECT_EQ(walked, each.pages) << each.name;
        // The counter is unsigned, so it is compared before it is lowered and the loop ends at
        // zero without wrapping. For pages 1 and 3 the way back expects 1 and then 0, the list.
        for (size_t step = each.pages.size(); step-- > 0;)
        {
            controller->previousPage();
            EXPECT_EQ(controller->getPageIndex(), step == 0 ? 0 : each.pages[step - 1]) << each.name;
        }
    }
}

TEST(WizardNavigation, NothingSelectedStopsTheListAndImagePagesWaitForAFile)
{
    PageHost host;
    WizardControllerBenchmark benchmark(disk(host));
    std::unique_ptr<KIVWizardPage> page(benchmark.createPage(0, host.frame()));
    auto* list = dynamic_cast<KIVWizardPageOperationList*>(page.get());
    // A new controller already holds the three reads, so their boxes are ticked and the list can
    // be left at once.
    EXPECT_TRUE(benchmark.canAdvance());
    for (int slot = 0; slot < 6; ++slot)
        list->rowCheckBox(slot)->SetValue(false);
    EXPECT_FALSE(benchmark.canAdvance()) << "follows the boxes while the list exists";
    benchmark.leavePage(0);
    // Leaving with no box ticked removes the operations the controller started with.
    EXPECT_TRUE(heldKinds(benchmark).empty());

    WizardControllerRepair repair(volume(host));
    // Works without ever creating the list page, because a repair controller holds its backup from
    // the start.
    repair.nextPage();
    EXPECT_EQ(repair.getPageIndex(), 1);
    EXPECT_FALSE(repair.canAdvance()) << "no backup file yet";
    // The cast needs no check because slot 0 of a repair is the backup. The file name is written
    // straight into the operation, and canAdvance notices it without any page.
    static_cast<Operations::OperationBackupRestore*>(repair.getOperation(0))->fileName = "/images/b.img";
    EXPECT_TRUE(repair.canAdvance());
    EXPECT_TRUE(repair.isLastPage());
}

TEST(WizardControllers, StartWithTheFamilysReadsOrTheBackup)
{
    PageHost host;
    WizardControllerBenchmark benchmark(disk(host));
    // The numbers are operation kinds: 6 to 8 are the benchmark reads, 0 to 2 the diagnostic reads
    // and 12 the backup.
    EXPECT_EQ(heldKinds(benchmark), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(benchmark.getName(), "WizardBenchmark");
    std::unique_ptr<KIVWizardPage> page(benchmark.createPage(0, host.frame()));
    auto* list = dynamic_cast<KIVWizardPageOperationList*>(page.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 6u);
    for (size_t row = 0; row < 6; ++row)
        EXPECT_EQ(list->isOperationChecked(row), row < 3) << row;
    // Row 3 is the first of the writes, which are listed but not ticked at the start.
    EXPECT_EQ(list->rowCheckBox(3)->GetLabelText(), "BenchmarkSequentialWrite Write Benchmark");
    EXPECT_EQ(list->header()->GetLabelText(), "Pick for /dev/r&d");
    EXPECT_EQ(benchmark.getTitle(), "List Benchmark /dev/r&d");

    WizardControllerDiagnostics diagnostics(disk(host));
    EXPECT_EQ(heldKinds(diagnostics), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(diagnostics.getName(), "WizardDiagnostics");
    EXPECT_EQ(diagnostics.getTitle(), "List Diagnostic /dev/r&d");

    WizardControllerRepair repair(disk(host));
    EXPECT_EQ(heldKinds(repair), (std::vector<int>{12}));
    EXPECT_EQ(repair.getName(), "WizardRepair");
    // Each controller makes only kinds of its own family and gives null for one that belongs to
    // another.
    EXPECT_EQ(repair.createOperation(Operations::okBenchmarkRandomRead), nullptr);
    EXPECT_EQ(benchmark.createOperation(Operations::okDiagnosticRandomRead), nullptr);
    EXPECT_EQ(diagnostics.createOperation(Operations::okRepairWipe), nullptr);
}

TEST(WizardControllers, TheFormatRowIsEnabledOnlyOnAVolume)
{
    PageHost host;
    for (const bool onVolume : {false, true})
    {
        WizardControllerRepair repair(onVolume ? volume(host) : disk(host));
        std::unique_ptr<KIVWizardPage> page(repair.createPage(0, host.frame()));
        auto* list = dynamic_cast<KIVWizardPageOperationList*>(page.get());
        // Slot 2 is the format. Its box depends on the device, while the other three are enabled
        // for both a disk and a volume.
        EXPECT_EQ(list->rowCheckBox(2)->IsEnabled(), onVolume);
        for (const int slot : {0, 1, 3})
            EXPECT_TRUE(list->rowCheckBox(slot)->IsEnabled());
        repair.leavePage(0);
    }
}

// The texts a window shows itself or in its children, and their tool tips.
std::vector<wxString> shownTexts(wxWindow& window)
{
    // Collects the window's own texts first and then those of its children, by recursion. A
    // sentence used both as a label and as a tool tip is listed twice, which the counts in the
    // tests rely on.
    std::vector<wxString> texts;
    // Tests the label's own flag alone, so a visible label inside a hidden parent is still listed.
    if (auto* text = dynamic_cast<wxStaticText*>(&window); text != nullptr && text->IsShown())
        texts.push_back(text->GetLabelText());
    if (!window.GetToolTipText().empty())
        texts.push_back(window.GetToolTipText());
    for (wxWindow* child : window.GetChildren())
        for (const wxString& text : shownTexts(*child))
            texts.push_back(text);
    return texts;
}

TEST(WizardControllers, TheFadedFormatRowOfADiskSaysWhy)
{
    PageHost host;
    // The extra string is added to the usual wizard strings. Its $(Identifier) is filled in by the
    // page, which for the disk gives the sentence built below.
    FrameworkTest::setEnglishStrings(host.controller(),
                                     WizardTest::wizardStrings() +
                                         "<String ID='SelectOperationPage.FormatNeedsVolume' "
                                         "Value='Only a volume of $(Identifier) can be formatted'/>");
    const wxString reason = wxString("Only a volume of ") + PageHost::diskId + " can be formatted";
    for (const bool onVolume : {false, true})
    {
        SCOPED_TRACE(onVolume ? "volume" : "disk");
        WizardControllerRepair repair(onVolume ? volume(host) : disk(host));
        std::unique_ptr<KIVWizardPage> page(repair.createPage(0, host.frame()));
        const std::vector<wxString> texts = shownTexts(*page);
        const auto shown = std::count(texts.begin(), texts.end(), reason);
        // The sentence may appear as a label, as a tool tip or as both, so only its presence is
        // checked, not how often it occurs.
        EXPECT_EQ(shown > 0, !onVolume);
        repair.leavePage(0);
    }
}

// A read-only disk or volume offers only the backup, the one repair that
// reads alone, and says why each of the others is not offered.
TEST(WizardControllers, ARepairOfAReadOnlyDeviceOffersOnlyTheBackupAndSaysWhy)
{
    PageHost host;
    FrameworkTest::setEnglishStrings(host.controller(),
                                     WizardTest::wizardStrings() +
                                         "<String ID='SelectOperationPage.ReadOnly' "
                                         "Value='$(Identifier) is read-only'/>");
    // A copy of the script is needed because the new one calls it. If the lambda called the
    // controller's script member instead, it would call itself without end.
    const AppTest::DeviceScript plain = host.controller().script;
    host.controller().script = [plain](AppTest::ScriptedDeviceManager& manager) {
        // Has to come first, as it fills the disks and volumes that the loops below mark as
        // read-only.
        plain(manager);
        for (const auto& disk : manager.physical)
            disk->common.readOnly = true;
        for (const auto& volume : manager.logical)
            volume->common.readOnly = true;
    };
    // The new script takes effect with this refresh, so the devices are looked up afterwards,
    // inside the loop.
    host.controller().refreshDevices();
    for (const bool onVolume : {false, true})
    {
        SCOPED_TRACE(onVolume ? "volume" : "disk");
        WizardControllerRepair repair(onVolume ? volume(host) : disk(host));
        std::unique_ptr<KIVWizardPage> page(repair.createPage(0, host.frame()));
        auto* list = dynamic_cast<KIVWizardPageOperationList*>(page.get());
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->rowCheckBox(0)->IsEnabled()) << "the backup only reads";
        for (const int slot : {1, 2, 3})
            EXPECT_FALSE(list->rowCheckBox(slot)->IsEnabled()) << slot;
        const std::vector<wxString> texts = shownTexts(*page);
        // Three rows with a label and a tool tip each make six. The same count is expected for a
        // disk, so its format row also gives this reason and not the one about needing a volume.
        const wxString reason = wxString(onVolume ? PageHost::volumeId : PageHost::diskId) + " is read-only";
        // A line and a tool tip for each row not offered.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), reason), 6);
        repair.leavePage(0);
    }
}

TEST(WizardControllers, NewOperationsTakeTheOEMDefaults)
{
    PageHost host;
    WizardControllerBenchmark benchmark(disk(host));
    auto* read = dynamic_cast<OperationPatternIO*>(benchmark.getOperation(0));
    ASSERT_NE(read, nullptr);
    // The OEM value is a percentage, so it is divided by 100 on its way into the field.
    EXPECT_EQ(read->startPosition, 0.5f);
    EXPECT_EQ(read->maxMB, 200);
    EXPECT_EQ(read->maxSeconds, 30);
    EXPECT_EQ(read->blocksPerOperation, 32);
    EXPECT_EQ(read->getDeviceIdentifier(), PageHost::diskId);

    WizardControllerDiagnostics diagnostics(disk(host));
    auto* check = dynamic_cast<OperationPatternIO*>(diagnostics.getOperation(1));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->blocksPerOperation, 32);
    // A diagnostic operation leaves the benchmark settings alone, so these fields keep the zeros
    // of a new operation.
    EXPECT_EQ(check->startPosition, 0.0f) << "only the blocks come from the OEM data";
    EXPECT_EQ(check->maxMB, 0);
    EXPECT_EQ(check->maxSeconds, 0);
}

TEST(WizardControllers, DefaultsOfAnotherTypeOrMissingGiveMinusOne)
{
    for (const bool missing : {false, true})
    {
        // This list comes without the operation defaults. The other round adds them as text, where
        // numbers are expected, to tell a wrong type from a missing value.
        std::vector<TestSupport::OEMSetting> oem = WizardTest::wizardOEM(false);
        if (!missing)
            for (const char* name : {"BenchmarkStartPositionPercent", "BenchmarkMaxMB", "BenchmarkMaxSeconds",
                                     "BlocksPerOperation"})
                oem.push_back({std::string("Settings/OperationDefaults/") + name, OEMPayload("fifty")});
        AppTest::KIVSandbox run(AppTest::kivContent(oem));
        // Must be in place before the controller is made, because the constructor creates the
        // first operations and reads their defaults.
        TestSupport::ScopedLogCapture log;
        std::unique_ptr<WizardControllerBenchmark> benchmark;
        // No device is given, and the operations are still made.
        EXPECT_NO_THROW(benchmark = std::make_unique<WizardControllerBenchmark>(nullptr));
        auto* read = dynamic_cast<OperationPatternIO*>(benchmark->getOperation(0));
        ASSERT_NE(read, nullptr);
        // The fallback of -1 goes through the same division by 100 as a real percentage, which
        // gives -0.01. The other fields take the -1 as it is.
        EXPECT_EQ(read->startPosition, -0.01f);
        EXPECT_EQ(read->maxMB, -1);
        EXPECT_EQ(read->maxSeconds, -1);
        EXPECT_EQ(read->blocksPerOperation, -1);
        // Counts the lines for one setting only. The controller starts with three reads, so the
        // missing value is reported three times; a value of the wrong type does exist and gives no
        // such line.
        size_t errors = 0;
        for (const TestSupport::CapturingDispatcher::Line& line : log.lines())
            errors += line.message.find("Missing OEM Value Settings/OperationDefaults/BenchmarkMaxMB") !=
                      std::string::npos;
        EXPECT_EQ(errors, missing ? 3u : 0u) << "one line per operation made";
    }
}

TEST(WizardControllers, LeavingTheListMakesAndDeletesOperationsToMatchTheTicks)
{
    PageHost host;
    WizardControllerBenchmark benchmark(disk(host));
    // The pointer is kept to prove further down that the same object survives, and not just an
    // equal one.
    auto* first = dynamic_cast<OperationPatternIO*>(benchmark.getOperation(0));
    first->blocksPerOperation = 256;
    selectSlots(benchmark, host.frame(), {0, 2, 4});
    // The controller began with slots 0, 1 and 2. Leaving with 0, 2 and 4 ticked keeps two of
    // them, deletes slot 1 and makes slot 4.
    EXPECT_EQ(heldKinds(benchmark), (std::vector<int>{6, 8, 10}));
    EXPECT_EQ(benchmark.getOperation(0), first) << "a kept operation keeps its edits";
    EXPECT_EQ(first->blocksPerOperation, 256);
    EXPECT_EQ(dynamic_cast<OperationPatternIO*>(benchmark.getOperation(4))->blocksPerOperation, 32);

    // Unticked and ticked again: a fresh one with the defaults.
    selectSlots(benchmark, host.frame(), {2, 4});
    selectSlots(benchmark, host.frame(), {0, 2, 4});
    // From the moment slot 0 was unticked the old pointer is no longer valid, and a new operation
    // may even get the same address. The 32 in place of the edited 256 is what shows that it is a
    // new one.
    EXPECT_EQ(dynamic_cast<OperationPatternIO*>(benchmark.getOperation(0))->blocksPerOperation, 32);

    // The rebuilt list ticks the slots that hold operations.
    std::unique_ptr<KIVWizardPage> page(benchmark.createPage(0, host.frame()));
    auto* list = dynamic_cast<KIVWizardPageOperationList*>(page.get());
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(list->isOperationChecked(slot), slot == 0 || slot == 2 || slot == 4) << slot;
    benchmark.leavePage(0);
}

TEST(WizardControllers, TitlesAndPagesFollowTheIndexAndAnIndexWithoutAnOperationHasNone)
{
    PageHost host;
    WizardControllerRepair repair(volume(host));
    selectSlots(repair, host.frame(), {0, 1, 3});
    repair.nextPage();
    EXPECT_EQ(repair.getTitle(), "Page RepairBackup /dev/r&d1");
    std::unique_ptr<KIVWizardPage> backup(repair.createPage(1, host.frame()));
    EXPECT_NE(backup, nullptr);
    // Called while the page still exists, as with the list.
    repair.leavePage(1);
    // Page 3 belongs to slot 2, which was not ticked. Page 7 in the next check lies beyond the
    // four slots of a repair. Both give null, so callers have to test the result.
    EXPECT_EQ(repair.createPage(3, host.frame()), nullptr) << "no format operation";
    EXPECT_EQ(repair.createPage(7, host.frame()), nullptr);

    WizardControllerBenchmark benchmark(disk(host));
    selectSlots(benchmark, host.frame(), {});
    benchmark.nextPage();
    // With no slot filled, the search for the next operation runs through all six and ends one
    // past the last page.
    EXPECT_EQ(benchmark.getPageIndex(), 7) << "past the slots";
    // An index without an operation falls back to the title of the list.
    EXPECT_EQ(benchmark.getTitle(), "List Benchmark /dev/r&d");
    EXPECT_EQ(benchmark.createPage(7, host.frame()), nullptr);
}

TEST(WizardControllers, TheRestorePageTakesTheBackupsFile)
{
    PageHost host;
    WizardControllerRepair repair(volume(host));
    selectSlots(repair, host.frame(), {0, 3});
    auto* backup = static_cast<Operations::OperationBackupRestore*>(repair.getOperation(0));
    auto* restore = static_cast<Operations::OperationBackupRestore*>(repair.getOperation(3));
    // Set after both operations were made and before the restore page is created, so the name can
    // reach the restore only when its page is built.
    backup->fileName = "/images/v.img";
    repair.nextPage();
    repair.nextPage();
    // From slots 0 and 3 the two steps lead to pages 1 and 4. The checks below make sense on page
    // 4 alone, so a wrong index ends the test here.
    ASSERT_EQ(repair.getPageIndex(), 4);
    std::unique_ptr<KIVWizardPage> page(repair.createPage(4, host.frame()));
    // Creating the page is enough to pass the file on; no control has been touched. That is also
    // why the wizard can be finished right away.
    EXPECT_EQ(restore->fileName, "/images/v.img");
    EXPECT_TRUE(repair.canAdvance()) << "Finish at once";
    EXPECT_TRUE(repair.isLastPage());
    repair.leavePage(4);
}

} // namespace
