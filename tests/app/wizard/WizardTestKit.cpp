/*
 * Sets up what the wizard page tests run against and the input they send. wizardOEM() and
 * wizardStrings() produce the settings and texts, which PageHost loads into a sandboxed controller
 * before it scans scripted devices and opens a frame for the pages. ExpectMessageWindow and
 * ExpectFileDialog stand in for the user at modal dialogs: they write what was shown into a struct
 * the test owns, then return the answer chosen beforehand. The remaining functions drive single
 * controls, either with the simulated pointer or by setting a value and sending the event by hand.
 */
#include "tests/app/wizard/WizardTestKit.h"

#include "tests/framework/gui/TranslatedStrings.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/ShownDialog.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

namespace WizardTest
{

std::vector<TestSupport::OEMSetting> wizardOEM(bool withBrowseGroups)
{
    std::vector<TestSupport::OEMSetting> oem = AppTest::iconOEM();
    oem.push_back({"Settings/Devices/IncludePhysicalFixedDisk", OEMPayload(true)});
    oem.push_back({"Settings/Devices/IncludeLogicalFixedDisk", OEMPayload(true)});
    oem.push_back({"UI/Styles/Wizard/BackgroundColor", OEMPayload(int32_t(0x00E0F0FF))});
    oem.push_back({"UI/Styles/Wizard/TextColor", OEMPayload(int32_t(0x00400000))});
    oem.push_back({"UI/Styles/WizardButtons/BackgroundColor", OEMPayload(int32_t(0x00C0D0E0))});
    if (!withBrowseGroups)
        return oem;
    // Gives "UI/Graphics/WizardRepair/PageBackup/ButtonBrowse/Default" and the same path with
    // PageRestore.
    for (const char* page : {"Backup", "Restore"})
        oem.push_back({std::string("UI/Graphics/WizardRepair/Page") + page + "/ButtonBrowse/Default",
                       AppTest::pngPayload(20)});
    // The wizard's buttons, told apart by their sizes.
    const std::pair<const char*, int> buttons[] = {
        {"ButtonPrevious", 22}, {"ButtonNext", 24}, {"ButtonFinish", 28}, {"ButtonCancel", 26}};
    // {"ButtonNext", 24} becomes "UI/Graphics/Wizard/ButtonNext/Default" with a picture of size
    // 24.
    for (const auto& [button, size] : buttons)
        oem.push_back({std::string("UI/Graphics/Wizard/") + button + "/Default", AppTest::pngPayload(size)});
    const std::pair<const char*, int> logos[] = {
        {"WizardBenchmark", 40}, {"WizardDiagnostics", 42}, {"WizardRepair", 44}};
    // The logo sizes 40, 42 and 44 also differ from the button sizes 20 to 28, so a size names one
    // kind of picture.
    for (const auto& [family, size] : logos)
        oem.push_back({std::string("UI/Graphics/") + family + "/Logo", AppTest::pngPayload(size)});
    // The four defaults are all different, so a page that mixes up two of them shows a wrong
    // number.
    oem.push_back({"Settings/OperationDefaults/BenchmarkStartPositionPercent", OEMPayload(int32_t(50))});
    oem.push_back({"Settings/OperationDefaults/BenchmarkMaxMB", OEMPayload(int32_t(200))});
    oem.push_back({"Settings/OperationDefaults/BenchmarkMaxSeconds", OEMPayload(int32_t(30))});
    oem.push_back({"Settings/OperationDefaults/BlocksPerOperation", OEMPayload(int32_t(32))});
    return oem;
}

std::string wizardStrings()
{
    std::string strings;
    // Id and value go in unescaped between single quotes, so a text added here must not hold an
    // apostrophe, an ampersand or a "<".
    const auto add = [&strings](const std::string& id, const std::string& value) {
        strings += "<String ID='" + id + "' Value='" + value + "'/>";
    };
    add("OperationPage.WizardHeader", "Header $(Identifier) $(OperationName)");
    // Far too long for one line in the 520 pixel wide frame of PageHost, so the footer has to
    // wrap.
    add("OperationPage.WizardFooter",
        "Footer for $(Identifier): every change goes into the operation at once and stays there until the wizard "
        "is cancelled, so think twice before you pick a value that writes a whole lot of data to the device.");
    add("OperationPage.LabelBlocksPrefix", "Blocks $(OperationBlocksPerOperation)");
    add("OperationPage.LabelMaxTimePrefix", "Time $(OperationMaxTime)");
    add("OperationPage.LabelMaxDataPrefix", "Data $(OperationMaxMB)");
    add("OperationPage.LabelStartPosPrefix", "Start $(OperationStartPositionPercent)");
    add("OperationPage.LabelFileSystemPrefix", "File system of $(Identifier)");
    add("OperationPage.LabelQuickFormatPrefix", "Quick on $(Identifier)");
    add("OperationPage.LabelWipeMethodPrefix", "Method for $(Identifier)");
    add("OperationPage.LabelFileNamePrefix", "Image $(OperationFileName)");
    add("OperationPage.SaveDialogTitle", "Save image");
    // Descriptions and patterns alternate between the bars; a semicolon joins two patterns of one
    // entry.
    add("OperationPage.SaveDialogFilter", "Images (*.img)|*.img;*.IMG|All files|*");
    add("OperationPage.OpenDialogTitle", "Open image");
    add("OperationPage.OpenDialogFilter", "Images (*.img)|*.img;*.IMG|All files|*");
    add("FileSystem.FAT", "FAT file system");
    add("FileSystem.NTFS", "NTFS file system");
    add("WipeMethod.Zero", "Zeros");
    add("WipeMethod.Random", "Random");
    add("WipeMethod.TwoPassRandom", "Random twice");
    add("SelectOperationPage.OperationWarningTitle", "Data will be lost");
    add("Wizard.CheckFailedTitle", "Cannot go on");
    add("ReportWindow.OverwriteWarningTitle", "Replace?");
    add("ReportWindow.OverwriteWarningMessage", "Replace $(Filename)");
    // "OnDevice" gives the id "Wizard.CheckFailed.ImageOnDevice" and a text that starts with
    // "OnDevice", so the shown message tells which check failed.
    for (const char* reason : {"OnDevice", "NotAFile", "NotWritable", "NotReadable"})
        add(std::string("Wizard.CheckFailed.Image") + reason,
            std::string(reason) + " $(ImageFileName) $(Identifier) $(OperationName)");
    add("Wizard.CheckFailed.ImageWrongSize", "WrongSize $(ImageFileName) $(ImageFileBytes) $(BlockCount)");
    for (const char* reason : {"BlocksPerOperation", "MaxSeconds", "MaxMB", "StartPosition", "RangeEmpty"})
        add(std::string("Wizard.CheckFailed.") + reason, std::string(reason) + " $(OperationName) $(Identifier)");
    add("SelectOperationPage.Title", "List $(OperationCategory) $(Identifier)");
    add("SelectOperationPage.Header", "Pick for $(Identifier)");
    add("SelectOperationPage.Footer", "Footer of the list for $(OperationCategory)");
    add("SelectOperationPage.OperationLabel", "$(OperationName) $(OperationIOType) $(OperationCategory)");
    add("SelectOperationPage.OperationWarning", "Warn $(OperationName)");
    add("OperationPage.PageTitle", "Page $(OperationName) $(Identifier)");
    add("Wizard.ButtonPrevious", "Back");
    add("Wizard.ButtonNext", "Next");
    add("Wizard.ButtonFinish", "Finish");
    add("Wizard.ButtonCancel", "Cancel");
    return strings;
}

// The order matters: texts and script are in place before refreshDevices() looks for devices, and
// the frame comes last, when a page can already find them.
PageHost::PageHost(bool withSettings, bool withBrowseGroups)
    : FRun(AppTest::kivContent(wizardOEM(withBrowseGroups), withSettings))
{
    FrameworkTest::setEnglishStrings(*FRun, wizardStrings());
    FRun->script = [](AppTest::ScriptedDeviceManager& manager) {
        AppTest::ScriptedPhysicalDevice& disk = manager.addDisk(diskId);
        // The "&" here, in the volume's label and in both ids is a trap: wxWidgets takes a single
        // "&" in a control's label as a mnemonic mark, so a name that is passed on unescaped loses
        // it.
        disk.model = "R&D Model";
        disk.common.blockCount = 1000;
        disk.volumes = {volumeId};
        AppTest::ScriptedLogicalDevice& volume = manager.addVolume(volumeId);
        volume.label = "A&B";
        volume.common.blockCount = 900;
        AppTest::ScriptedPhysicalDevice& big = manager.addDisk(bigDiskId);
        big.common.blockSize = 4096;
        // 2^20 blocks of 4096 bytes make 2^32 bytes, one more than an unsigned 32-bit number
        // holds.
        big.common.blockCount = 1 << 20;
    };
    FRun->refreshDevices();
    FFrame = new wxFrame(nullptr, wxID_ANY, "wizard pages", wxPoint(40, 40), wxSize(520, 420));
    FFrame->SetSizer(new wxBoxSizer(wxVERTICAL));
    FFrame->Show();
}

PageHost::~PageHost()
{
    // The frame goes at idle time, before the controller.
    const wxWeakRef<wxFrame> frame(FFrame);
    FFrame->Destroy();
    // Destroy() on a frame merely schedules the deletion, so the event loop has to run until the
    // weak reference turns null. FRun is a member and outlives this body, so the controller is
    // still there while the pages go.
    TestSupport::runEventLoopUntil([&frame] { return !frame; }, 30000);
}

// The page must have been created as a child of frame(), whose sizer it joins. Proportion 1 with
// wxEXPAND lets it fill the frame; a second page shares the height unless the first is hidden or
// removed.
void PageHost::show(wxWindow* page)
{
    FFrame->GetSizer()->Add(page, 1, wxEXPAND);
    FFrame->Layout();
    page->Show();
    // A failure returns from this method alone; a test that must stop then has to wrap its show()
    // call in the same macro.
    ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(page));
}

// Runs instead of the modal loop, and its result becomes that of ShowModal(). The method is const,
// so it records through the pointer; the test's struct must outlive this object. A second window
// overwrites the texts and raises the count.
int ExpectMessageWindow::OnInvoked(MessageWindow* window) const
{
    ++FShown->count;
    FShown->text = window->messageText()->GetLabelText();
    FShown->caption = window->GetTitle();
    return FAnswer;
}

namespace
{

// What the chooser was created with: wxGTK answers GetDirectory and
// GetFilename from the GTK widget, which has not taken them in before it is
// shown.
struct CreatedWith : wxFileDialog
{
    // Naming the protected member through the derived class is what makes the access legal. The
    // pointer still has the base's type, so it works on any file dialog, and no CreatedWith object
    // is needed.
    static wxString wxFileDialogBase::*directory() { return &CreatedWith::m_dir; }
    static wxString wxFileDialogBase::*name() { return &CreatedWith::m_fileName; }
};

} // namespace

// Everything is recorded before SetPath(), which would replace the folder and name the program
// asked for. With an answer other than wxID_OK the path is not used.
int ExpectFileDialog::OnInvoked(wxFileDialog* dialog) const
{
    ++FShown->count;
    FShown->folder = static_cast<wxFileDialogBase&>(*dialog).*CreatedWith::directory();
    FShown->name = static_cast<wxFileDialogBase&>(*dialog).*CreatedWith::name();
    FShown->wildcard = dialog->GetWildcard();
    FShown->title = dialog->GetMessage();
    FShown->style = dialog->GetWindowStyle();
    if (FAnswer == wxID_OK)
    {
        dialog->SetPath(FPath);
        // GTK's chooser takes the path in from its own loop; the chooser of
        // an open dialog only takes a file that exists.
        EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return dialog->GetPath() == FPath; }, 30000))
            << "the chooser did not take " << FPath.utf8_string();
    }
    return FAnswer;
}

// SetSelection() raises no event, so one is built with the fields a handler may read. Handlers
// have run by the time this returns. The index must be that of an existing item, as its text is
// looked up too.
void pickChoice(wxChoice* choice, int index)
{
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    event.SetString(choice->GetString(index));
    choice->HandleWindowEvent(event);
}

// Sends wxEVT_SLIDER alone, so handlers bound to scroll events are not reached. The event carries
// the value as given, not as read back, so keep it within the slider's range.
void moveSlider(wxSlider* slider, int value)
{
    slider->SetValue(value);
    wxCommandEvent event(wxEVT_SLIDER, slider->GetId());
    event.SetEventObject(slider);
    event.SetInt(value);
    slider->HandleWindowEvent(event);
}

void clickOn(wxWindow* window)
{
    ASSERT_NO_FATAL_FAILURE(TestSupport::clickOn(window));
    // Otherwise the next step could look at the window before the click.
    TestSupport::deliverInput();
}

void toggleCheckBox(wxWindow* window, bool value)
{
    auto* checkBox = dynamic_cast<wxCheckBox*>(window);
    // Catches a null window as well as one of another class, and ends here before anything is
    // sent.
    ASSERT_NE(checkBox, nullptr);
    checkBox->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, checkBox->GetId());
    event.SetEventObject(checkBox);
    // wxCommandEvent::IsChecked() reads this number, so it has to agree with the value set above.
    event.SetInt(value ? 1 : 0);
    checkBox->HandleWindowEvent(event);
}

} // namespace WizardTest
