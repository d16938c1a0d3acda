/*
 * Tests the wizard page that picks the image file of a backup or restore, and the checks behind
 * it. Page tests make a PageHost, put the page on an operation with imagePage and press Browse
 * with the dialogs answered in advance; then they compare the operation's fileName, the page's
 * field and the remembered ImagePath. Other tests call the name and file checks directly. The
 * host's disk holds 1000 * 512 bytes, so a restore image is taken or refused by comparison with
 * 512000.
 */
#include "app/Operation/OperationBackupRestore.h"
#include "app/wizard/ImageFileCheck.h"
#include "app/wizard/KIVWizardPageBackupRestore.h"
#include "config/ConfigNode.h"
#include "config/ConfigValue.h"
#include "tests/app/wizard/WizardTestKit.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/GuardedFifo.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/ShownDialog.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

namespace
{

using WizardTest::ExpectFileDialog;
using WizardTest::ExpectMessageWindow;
using WizardTest::PageHost;
using WizardTest::ShownFileDialog;
using WizardTest::ShownMessage;

// The operation goes in before the page is shown. The page gets a pointer to the caller's op,
// which is why a test can read op.fileName right after a Browse. The frame owns the page as its
// parent, so callers never delete the returned pointer; to switch operations they Destroy the page
// and make another.
KIVWizardPageBackupRestore* imagePage(PageHost& host, Operations::OperationBackupRestore& op)
{
    auto* page = new KIVWizardPageBackupRestore(host.frame(), KIVWizardPageBackupRestore::pageId, wxDefaultPosition,
                                                wxSize(400, 300), wxTAB_TRAVERSAL);
    page->setOperation(&op);
    host.show(page);
    return page;
}

// The folder remembered in the settings. A value that was never stored gives "(none)", which keeps
// it apart from one stored empty. The controller must have a settings tree, so a host made without
// one cannot use this.
std::string imagePath(AppTest::TestKIVController& controller)
{
    const Configuration::ConfigValue* value = controller.configuration()->findValue("ImagePath");
    return value ? value->getString() : std::string("(none)");
}

// Browse, answered with `path` (or Cancel when empty); what the chooser was
// opened with.
ShownFileDialog browse(KIVWizardPageBackupRestore* page, const std::string& path)
{
    ShownFileDialog shown;
    // wxTEST_DIALOG fails the test on a dialog it was not told to expect. As only the chooser is
    // listed, each use of this helper also proves that neither a refusal nor a replace question
    // came up.
    wxTEST_DIALOG(WizardTest::clickOn(page->browse()),
                  ExpectFileDialog(wxString::FromUTF8(path), path.empty() ? wxID_CANCEL : wxID_OK, shown));
    EXPECT_EQ(shown.count, 1);
    return shown;
}

// Opening creates the file or empties an old one. Seeking alone writes nothing, so resize_file is
// what gives the length, and the bytes read back as zeros.
void writeFile(const std::string& path, uint64_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(bytes));
    out.flush();
    std::filesystem::resize_file(path, bytes);
}

TEST(BackupRestorePage, TheFieldCannotBeTypedInto)
{
    PageHost host;
    Operations::OperationBackup op(PageHost::diskId);
    KIVWizardPageBackupRestore* page = imagePage(host, op);
    EXPECT_FALSE(page->fileNameField()->IsEditable());
    wxUIActionSimulator simulator;
    const wxRect rect = page->fileNameField()->GetScreenRect();
    simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    simulator.MouseClick();
    // A click gives this field no focus, so it is asked for directly. Otherwise the typed keys
    // would go to some other window and the checks below would pass without testing anything.
    page->fileNameField()->SetFocus();
    TestSupport::runEventLoopFor(50);
    simulator.Text("typed.img");
    TestSupport::runEventLoopFor(100);
    EXPECT_EQ(page->fileNameField()->GetValue(), "");
    EXPECT_EQ(op.fileName, "");
}

// Drawn as a text to read, not one to type in: on the colour of the panel
// behind it, where an editable field is white, and no click or Tab gives it
// the caret.
TEST(BackupRestorePage, TheFieldLooksReadOnlyAndTakesNoCaret)
{
    ASSERT_TRUE(TestSupport::canTakeScreenshots()) << "ImageMagick's import is needed (scripts/install-deps)";
    PageHost host;
    Operations::OperationBackup op(PageHost::diskId);
    KIVWizardPageBackupRestore* page = imagePage(host, op);
    // An ordinary field for comparison: it shows that simulated clicks do move the focus, and what
    // colour an editable field is drawn in.
    auto* editable = new wxTextCtrl(host.frame(), wxID_ANY);
    host.frame()->GetSizer()->Add(editable, 0, wxEXPAND | wxALL, 5);
    host.frame()->Layout();
    wxTextCtrl* field = page->fileNameField();
    EXPECT_FALSE(field->IsEditable());

    TestSupport::clickOn(editable);
    TestSupport::deliverInput();
    // If clicks did not arrive at all, the field would trivially stay without focus, so the test
    // stops here in that case.
    ASSERT_EQ(wxWindow::FindFocus(), editable) << "a click gives an editable field the caret";
    TestSupport::clickOn(field);
    TestSupport::deliverInput();
    TestSupport::runEventLoopFor(50);
    EXPECT_NE(wxWindow::FindFocus(), field) << "a click gives the field no caret";
    wxUIActionSimulator simulator;
    // The focus is checked after every Tab, because it could rest on the field at one step and
    // have moved on by the next.
    for (int step = 0; step < 4; ++step)
    {
        simulator.Char(WXK_TAB);
        TestSupport::deliverInput();
        TestSupport::runEventLoopFor(50);
        EXPECT_NE(wxWindow::FindFocus(), field) << "Tab " << step + 1 << " passes the field by";
    }

    const wxColour behind = field->GetParent()->GetBackgroundColour();
    const wxColour shown = TestSupport::shownBackground(field);
    const wxColour editableShown = TestSupport::shownBackground(editable);
    ASSERT_TRUE(shown.IsOk() && editableShown.IsOk());
    // On a white panel both fields would look alike and the last check could not tell them apart,
    // so a clear distance is required first.
    ASSERT_GT(TestSupport::colourDistance(editableShown, behind), 30) << "the test needs a panel that is not white";
    EXPECT_LE(TestSupport::colourDistance(shown, behind), 12) << "drawn on the panel's colour";
}

TEST(BackupRestorePage, BrowseStartsWhereTheLastImageWasAndStoresTheChoice)
{
    PageHost host;
    TestSupport::TempDir dir;
    // The name combines a space, letters of two UTF-8 bytes each and an ampersand. wx takes a
    // single & in a label for a mnemonic mark, so the caption check further down only holds if the
    // page escapes it.
    const std::string folder = dir.file("Bilder \xc3\xa9t\xc3\xa9 & R&D");
    std::filesystem::create_directories(folder);
    const std::string chosen = folder + "/disk1.img";

    Operations::OperationBackup op(PageHost::diskId);
    KIVWizardPageBackupRestore* page = imagePage(host, op);
    EXPECT_TRUE(page->browseController().composedNormal().IsOk()) << "styled from its OEM group";
    EXPECT_EQ(page->fileNameCaption()->GetLabelText(), "Image ");

    ShownFileDialog first = browse(page, chosen);
    EXPECT_EQ(first.folder, "") << "no folder before any image";
    EXPECT_EQ(first.name, "");
    EXPECT_EQ(first.title, "Save image");
    EXPECT_EQ(first.wildcard, "Images (*.img)|*.img;*.IMG|All files|*");
    // Masked to the flags that matter, so other style bits may change. The prompt belongs to
    // saving; the restore's chooser further down must have neither it nor wxFD_SAVE.
    EXPECT_EQ(first.style & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_OPEN), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(page->fileNameField()->GetValue(), wxString::FromUTF8(chosen));
    EXPECT_EQ(op.fileName, chosen) << "the non-ASCII path round-trips";
    EXPECT_EQ(imagePath(host.controller()), folder) << "no trailing /";
    EXPECT_EQ(page->fileNameCaption()->GetLabelText(), wxString::FromUTF8("Image " + chosen));

    // The second Browse offers the current folder and name; Cancel keeps it.
    ShownFileDialog second = browse(page, "");
    EXPECT_EQ(second.folder, wxString::FromUTF8(folder));
    EXPECT_EQ(second.name, "disk1.img");
    EXPECT_EQ(op.fileName, chosen);
    EXPECT_EQ(page->fileNameField()->GetValue(), wxString::FromUTF8(chosen));

    // A later restore with no name starts in the remembered folder.
    Operations::OperationRestore restore(PageHost::diskId);
    // Only the page and the operation change. The host and its controller stay, so the folder
    // stored by the backup is still there for the restore, while the new operation has no file
    // name to offer.
    page->Destroy();
    page = imagePage(host, restore);
    ShownFileDialog third = browse(page, "");
    EXPECT_EQ(third.folder, wxString::FromUTF8(folder));
    EXPECT_EQ(third.name, "");
    EXPECT_EQ(third.title, "Open image");
    EXPECT_EQ(third.style & (wxFD_SAVE | wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_OVERWRITE_PROMPT), wxFD_OPEN)
        << "the restore's chooser does not demand an existing file";
    EXPECT_EQ(restore.fileName, "");
}

// The extension is what follows the last dot of the last path part. In /srv/backup.d/disk the dot
// belongs to a folder, and in /srv/.hidden it starts the name, so both get .img. A dot at the end
// counts as an empty extension: disk. becomes disk.img, not disk..img. Any other extension is
// kept, whatever its case, and a path without a file name is returned unchanged.
TEST(BackupImagePath, ANameWithoutExtensionGetsTheImageExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/loop0-backup2", "/srv/loop0-backup2.img"},
        {"loop0-backup2", "loop0-backup2.img"},
        {"/srv/backup.d/disk", "/srv/backup.d/disk.img"},
        {"/srv/.hidden", "/srv/.hidden.img"},
        {"/srv/disk.", "/srv/disk.img"},
        {"/srv/disk.img", "/srv/disk.img"},
        {"/srv/disk.IMG", "/srv/disk.IMG"},
        {"/srv/disk.bin", "/srv/disk.bin"},
        {"/srv/disk.2026.raw", "/srv/disk.2026.raw"},
        {"/srv/", "/srv/"},
        {"", ""},
    };
    for (const auto& [chosen, saved] : cases)
        EXPECT_EQ(Wizard::backupImagePath(chosen), saved) << chosen;
}

// The restore chooser filters for images: a backup named without an
// extension would be hidden there.
TEST(BackupRestorePage, ABackupNamedWithoutExtensionIsSavedAsAnImage)
{
    PageHost host;
    TestSupport::TempDir dir;
    Operations::OperationBackup op(PageHost::diskId);
    KIVWizardPageBackupRestore* page = imagePage(host, op);
    browse(page, dir.file("loop0-backup2"));
    EXPECT_EQ(op.fileName, dir.file("loop0-backup2.img"));
    EXPECT_EQ(page->fileNameField()->GetValue(), wxString::FromUTF8(dir.file("loop0-backup2.img")));

    // The chooser asked about "old", not about the "old.img" it would
    // replace: the page asks, and No keeps the earlier choice.
    writeFile(dir.file("old.img"), 512);
    // No has to come first, while op.fileName is still loop0-backup2.img. After Yes it is old.img,
    // and a No that wrongly took the new name could not be noticed.
    for (const int answer : {wxNO, wxYES})
    {
        ShownFileDialog dialog;
        ShownMessage message;
        // The expectations are used up in order: first the chooser returning "old", then the
        // page's own question about old.img.
        wxTEST_DIALOG(WizardTest::clickOn(page->browse()),
                      ExpectFileDialog(wxString::FromUTF8(dir.file("old")), wxID_OK, dialog),
                      ExpectMessageWindow(answer, message));
        EXPECT_EQ(message.count, 1);
        EXPECT_EQ(message.text, wxString::FromUTF8("Replace " + dir.file("old.img")));
        EXPECT_EQ(op.fileName, dir.file(answer == wxYES ? "old.img" : "loop0-backup2.img"));
    }

    // An existing name was meant as it is: the chooser asked about it.
    writeFile(dir.file("plain"), 1000 * 512);
    browse(page, dir.file("plain"));
    EXPECT_EQ(op.fileName, dir.file("plain"));

    // A restore opens the name it is given.
    Operations::OperationRestore restore(PageHost::diskId);
    page->Destroy();
    page = imagePage(host, restore);
    browse(page, dir.file("plain"));
    EXPECT_EQ(restore.fileName, dir.file("plain"));
}

TEST(BackupRestorePage, AnImageInTheRootRemembersTheRoot)
{
    PageHost host;
    Operations::OperationBackup op(PageHost::diskId);
    KIVWizardPageBackupRestore* page = imagePage(host, op);
    // "/" takes no probe file for a non-root user; as root it does.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write into /";
    browse(page, "/kivapx-wizard-test.img");
    EXPECT_EQ(op.fileName, "/kivapx-wizard-test.img");
    // Cutting the path before its last slash would leave an empty string here, so the root needs
    // its own treatment.
    EXPECT_EQ(imagePath(host.controller()), "/");
}

// One path that Browse must refuse, with the operation it is chosen for and the text expected in
// the message.
struct RefusalCase
{
    const char* name;
    bool backup;
    // Makes the path to choose in the folder.
    std::function<std::string(const std::string& folder)> make;
    // Only the start of the message, which the path follows. A size refusal adds figures after the
    // path.
    const char* message;
};

TEST(BackupRestorePage, ImagesThatCannotWorkAreRefusedAndChangeNothing)
{
    const RefusalCase cases[] = {
        {"folder", true, [](const std::string& folder) { return folder; }, "NotAFile"},
        {"FIFO", false,
         [](const std::string& folder) {
             const std::string fifo = folder + "/pipe.img";
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         },
         "NotAFile"},
        {"short image", false,
         [](const std::string& folder) {
             // One sector too few: 999 * 512 is 511488 bytes against the disk's 512000.
             writeFile(folder + "/short.img", 999 * 512);
             return folder + "/short.img";
         },
         "WrongSize"},
        {"long image", false,
         [](const std::string& folder) {
             // One sector too many, 512512 bytes. The size has to match exactly, so a longer image
             // is refused as well.
             writeFile(folder + "/long.img", 1001 * 512);
             return folder + "/long.img";
         },
         "WrongSize"},
    };
    for (const RefusalCase& each : cases)
    {
        // A new host for each case starts without a stored ImagePath, so "(none)" at the end
        // proves that this refusal stored nothing.
        PageHost host;
        TestSupport::TempDir dir;
        const std::string path = each.make(dir.path());
        std::unique_ptr<Operations::OperationBackupRestore> op;
        if (each.backup)
            op = std::make_unique<Operations::OperationBackup>(PageHost::diskId);
        else
            op = std::make_unique<Operations::OperationRestore>(PageHost::diskId);
        // An earlier choice is set before the page is made, so that a refusal that cleared or
        // replaced it would show in both the operation and the field.
        op->fileName = "/old/name.img";
        KIVWizardPageBackupRestore* page = imagePage(host, *op);
        ShownFileDialog dialog;
        ShownMessage message;
        // The chooser accepts the path and the message window follows, so the refusal comes from
        // the page and not from the dialog.
        wxTEST_DIALOG(WizardTest::clickOn(page->browse()), ExpectFileDialog(wxString::FromUTF8(path), wxID_OK, dialog),
                      ExpectMessageWindow(wxOK, message));
        EXPECT_EQ(message.count, 1) << each.name;
        EXPECT_TRUE(message.text.StartsWith(wxString(each.message) + " " + wxString::FromUTF8(path)))
            << each.name << ": " << message.text;
        EXPECT_EQ(message.caption, "Cannot go on");
        EXPECT_EQ(op->fileName, "/old/name.img") << each.name;
        EXPECT_EQ(page->fileNameField()->GetValue(), "/old/name.img") << each.name;
        EXPECT_EQ(imagePath(host.controller()), "(none)") << each.name;
    }
}

// GTK's chooser hands out no path in a missing folder, and an open chooser
// no missing file: those reach the check only from the wizard's Finish.
TEST(ImageFileCheck, MissingFoldersAndFilesAreRefused)
{
    PageHost host;
    TestSupport::TempDir dir;
    KIVDevice* disk = host.controller().findDevice(PageHost::diskId);
    ASSERT_NE(disk, nullptr);
    struct Case
    {
        Operations::OperationKind kind;
        std::string path;
        Wizard::EImageCheck expected;
    };
    // The folder "none" is never made. A backup only needs a folder it can write to, so the absent
    // new.img passes, whereas a restore needs the file itself.
    const Case cases[] = {
        {Operations::okRepairBackup, dir.file("none/x.img"), Wizard::icNotWritable},
        {Operations::okRepairBackup, dir.file("new.img"), Wizard::icOK},
        {Operations::okRepairRestore, dir.file("none.img"), Wizard::icNotReadable},
        {Operations::okRepairRestore, dir.file("none/x.img"), Wizard::icNotReadable},
    };
    for (const Case& each : cases)
    {
        EXPECT_EQ(Wizard::checkImageFile(each.kind, disk, each.path).check, each.expected) << each.path;
        // Asked again without a device, because these answers depend on the path alone and must
        // come out the same.
        EXPECT_EQ(Wizard::checkImageFile(each.kind, nullptr, each.path).check, each.expected) << each.path;
    }
    // Both checks have to run before odd.img is written, while an empty folder still proves that
    // nothing was left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.img"))) << "the check leaves no file behind";
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nor its probe";

    // A restore image the same run's backup writes first is not read yet.
    EXPECT_EQ(Wizard::checkImageFile(Operations::okRepairRestore, disk, dir.file("none.img"), true).check,
              Wizard::icOK);
    // The size refusal tells the image's size.
    writeFile(dir.file("odd.img"), 12345);
    const Wizard::ImageCheckResult odd = Wizard::checkImageFile(Operations::okRepairRestore, disk, dir.file("odd.img"));
    EXPECT_EQ(odd.check, Wizard::icWrongSize);
    EXPECT_EQ(odd.imageBytes, 12345u);
    Operations::OperationRestore op(PageHost::diskId);
    EXPECT_EQ(Wizard::imageCheckMessage(odd, disk, op, dir.file("odd.img")),
              wxString::FromUTF8("WrongSize " + dir.file("odd.img") + " 12345 1000"));
    // Without a device the size cannot be judged.
    EXPECT_EQ(Wizard::checkImageFile(Operations::okRepairRestore, nullptr, dir.file("odd.img")).check, Wizard::icOK);
}

// Browse refuses what the run would refuse, without waiting on a FIFO that
// has no writer, also when the same run's backup writes the path first.
TEST(ImageFileCheck, WhatIsNoRegularFileIsRefusedAtOnce)
{
    PageHost host;
    TestSupport::TempDir dir;
    KIVDevice* disk = host.controller().findDevice(PageHost::diskId);
    ASSERT_NE(disk, nullptr);
    TestSupport::GuardedFifo fifo(dir.file("pipe.img"));
    ASSERT_TRUE(fifo.made());
    // A pipe, a character device and a folder, each for both kinds and with the flag off and on,
    // make twelve combinations. The flag excuses a file that does not exist yet, as the test above
    // shows, but must not excuse something of the wrong type.
    for (const std::string& path : {fifo.path(), std::string("/dev/zero"), dir.path()})
        for (const Operations::OperationKind kind : {Operations::okRepairBackup, Operations::okRepairRestore})
            for (const bool writtenBefore : {false, true})
            {
                SCOPED_TRACE(path + (kind == Operations::okRepairBackup ? " backup" : " restore") +
                             (writtenBefore ? " written before" : ""));
                // Made anew for each combination, so a line logged by an earlier one cannot
                // satisfy the check.
                TestSupport::ScopedLogCapture log;
                EXPECT_EQ(Wizard::checkImageFile(kind, disk, path, writtenBefore).check, Wizard::icNotAFile);
                // Opening a FIFO for reading normally blocks until a writer comes. The guard
                // reports whether it had to free such a reader, so a check that hangs shows up as
                // a failure.
                EXPECT_FALSE(fifo.freedAStuckReader()) << "an open of the FIFO waited for a writer";
                EXPECT_TRUE(log.contains(path + " is a ")) << "the log names the path and what it is";
            }
    // Only the pipe is left, so none of the refused backups put a probe or image file into the
    // folder.
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), std::vector<std::string>{"pipe.img"});
}

// The counterpart to the size refusals: 1000 * 512 bytes equal the disk's size, and browse would
// fail on any message window.
TEST(BackupRestorePage, ARestoreImageOfTheDevicesSizeIsTaken)
{
    PageHost host;
    TestSupport::TempDir dir;
    writeFile(dir.file("exact.img"), 1000 * 512);
    Operations::OperationRestore op(PageHost::diskId);
    KIVWizardPageBackupRestore* page = imagePage(host, op);
    browse(page, dir.file("exact.img"));
    EXPECT_EQ(op.fileName, dir.file("exact.img"));
}

TEST(BackupRestorePage, WithoutADeviceBrowseStillSetsTheName)
{
    PageHost host;
    TestSupport::TempDir dir;
    // No device has this id, so the page finds nothing to compare a size with and must still take
    // the name.
    Operations::OperationBackup op("/dev/gone");
    KIVWizardPageBackupRestore* page = imagePage(host, op);
    EXPECT_EQ(page->header()->GetLabel(), "LabelHeader");
    browse(page, dir.file("x.img"));
    EXPECT_EQ(op.fileName, dir.file("x.img"));
    // With a device the caption reads "Image " and the path; here it stays the same even after a
    // name was chosen.
    EXPECT_EQ(page->fileNameCaption()->GetLabel(), "LabelFilenamePrefix");
}

TEST(BackupRestorePage, MissingBrowseGroupAndSettingsTreeLetNothingEscape)
{
    // Declared before the host, so that lines logged while the host and the page are being built
    // are captured too.
    TestSupport::ScopedLogCapture log;
    PageHost host(false, false);
    TestSupport::TempDir dir;
    Operations::OperationRestore op(PageHost::diskId);
    KIVWizardPageBackupRestore* page = nullptr;
    // The assignment happens inside the macro, so page is declared outside and tested for null
    // before it is used.
    EXPECT_NO_THROW(page = imagePage(host, op));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->browseController().composedNormal().IsOk()) << "a plain button";
    writeFile(dir.file("exact.img"), 1000 * 512);
    EXPECT_NO_THROW(browse(page, dir.file("exact.img")));
    EXPECT_EQ(op.fileName, dir.file("exact.img"));
    // Confirms that the host really has no settings tree, so the Browse above had nowhere to
    // remember its folder and still set the name.
    EXPECT_EQ(host.controller().configuration(), nullptr);
    bool groupLogged = false;
    bool folderLogged = false;
    for (const TestSupport::CapturingDispatcher::Line& line : log.lines())
    {
        // The flags gather over all lines with |=, so the two messages may come in any order and
        // among others.
        groupLogged |= line.message.find("UI/Graphics/WizardRepair/PageRestore/ButtonBrowse missing") != std::string::npos;
        folderLogged |= line.message.find("no settings tree") != std::string::npos;
    }
    EXPECT_TRUE(groupLogged);
    EXPECT_TRUE(folderLogged);
}

} // namespace
