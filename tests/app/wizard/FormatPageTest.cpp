/*
 * Shows the format page on an OperationFormat and checks both directions: the controls start from
 * the operation's values, and a change in a control reaches the operation at once. The operation
 * belongs to the test and not to the page, so it carries the choices from one page to the next.
 * The labels name the device when it is known and otherwise keep their placeholders.
 */
#include "app/Operation/OperationFormat.h"
#include "app/wizard/KIVWizardPageFormat.h"
#include "tests/app/wizard/WizardTestKit.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>

namespace
{

using WizardTest::PageHost;

// The host's frame is the parent and owns the page, so a test removes it with Destroy(). The
// operation is set before the page is shown.
KIVWizardPageFormat* formatPage(PageHost& host, Operations::OperationFormat& op)
{
    auto* page = new KIVWizardPageFormat(host.frame(), KIVWizardPageFormat::pageId, wxDefaultPosition,
                                         wxSize(400, 300), wxTAB_TRAVERSAL);
    page->setOperation(&op);
    host.show(page);
    return page;
}

TEST(FormatPage, StoresTheFileSystemIndexAndTheQuickFlag)
{
    PageHost host;
    Operations::OperationFormat op(PageHost::volumeId);
    KIVWizardPageFormat* page = formatPage(host, op);
    ASSERT_EQ(page->fileSystem()->GetCount(), 2u);
    EXPECT_EQ(page->fileSystem()->GetString(0), "FAT file system");
    EXPECT_EQ(page->fileSystem()->GetString(1), "NTFS file system");
    EXPECT_EQ(page->fileSystem()->GetSelection(), 0) << "a new format is FAT";
    EXPECT_TRUE(page->quickFormat()->GetValue()) << "and quick";
    EXPECT_EQ(page->fileSystemText()->GetLabelText(), "File system of /dev/r&d1");
    EXPECT_EQ(page->quickFormatText()->GetLabelText(), "Quick on /dev/r&d1");

    WizardTest::pickChoice(page->fileSystem(), 1);
    EXPECT_EQ(op.fileSystem, Operations::ffsNTFS);
    // A real click on the box.
    WizardTest::clickOn(page->quickFormat());
    EXPECT_FALSE(op.quickFormat);

    // The second page is a new object, so index 1 and the cleared box can come only from op.
    page->Destroy();
    page = formatPage(host, op);
    EXPECT_EQ(page->fileSystem()->GetSelection(), 1) << "a new visit shows the last choices";
    EXPECT_FALSE(page->quickFormat()->GetValue());
}

TEST(FormatPage, WithoutADeviceThePlaceholdersStayAndTheControlsStillWrite)
{
    PageHost host;
    Operations::OperationFormat op("/dev/gone");
    KIVWizardPageFormat* page = formatPage(host, op);
    EXPECT_EQ(page->fileSystemText()->GetLabel(), "LabelFileSystemPrefix");
    EXPECT_EQ(page->quickFormatText()->GetLabel(), "LabelQuickFormatPrefix");
    WizardTest::toggleCheckBox(page->quickFormat(), false);
    EXPECT_FALSE(op.quickFormat);
    WizardTest::pickChoice(page->fileSystem(), 1);
    EXPECT_EQ(op.fileSystem, Operations::ffsNTFS);
}

} // namespace
