/*
 * Shows the wipe page on a test frame and checks that the index picked in its method choice
 * becomes the operation's wipe method and is shown again by a later page. The operation has to
 * outlive the page, since the page writes into it and a new page reads from it.
 */
#include "app/Operation/OperationWipe.h"
#include "app/wizard/KIVWizardPageWipe.h"
#include "tests/app/wizard/WizardTestKit.h"

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/stattext.h>

namespace
{

using WizardTest::PageHost;

KIVWizardPageWipe* wipePage(PageHost& host, Operations::OperationWipe& op)
{
    auto* page = new KIVWizardPageWipe(host.frame(), KIVWizardPageWipe::pageId, wxDefaultPosition, wxSize(400, 300),
                                       wxTAB_TRAVERSAL);
    page->setOperation(&op);
    host.show(page);
    return page;
}

TEST(WipePage, ShowsTheMethodsInOrderAndStoresThePickedIndex)
{
    PageHost host;
    Operations::OperationWipe op(PageHost::volumeId);
    KIVWizardPageWipe* page = wipePage(host, op);
    ASSERT_EQ(page->wipeMethod()->GetCount(), 3u);
    EXPECT_EQ(page->wipeMethod()->GetString(0), "Zeros");
    EXPECT_EQ(page->wipeMethod()->GetString(1), "Random");
    EXPECT_EQ(page->wipeMethod()->GetString(2), "Random twice");
    // The list order must match the values of the method enumeration, because the index is stored
    // as the method: 0 zeroes, 1 is wmRandom and 2 is wmTwoPassRandom.
    EXPECT_EQ(page->wipeMethod()->GetSelection(), 0) << "a new wipe zeroes";
    EXPECT_EQ(page->wipeMethodText()->GetLabelText(), "Method for /dev/r&d1");
    WizardTest::pickChoice(page->wipeMethod(), 2);
    EXPECT_EQ(op.method, Operations::wmTwoPassRandom);
    page->Destroy();
    page = wipePage(host, op);
    EXPECT_EQ(page->wipeMethod()->GetSelection(), 2) << "a new visit shows the last choice";
}

TEST(WipePage, WithoutADeviceThePlaceholdersStayAndTheChoiceStillWrites)
{
    PageHost host;
    Operations::OperationWipe op("/dev/gone");
    KIVWizardPageWipe* page = wipePage(host, op);
    // With an unknown device the texts stay as built, but the pick below must still be stored.
    EXPECT_EQ(page->header()->GetLabel(), "LabelHeader");
    EXPECT_EQ(page->wipeMethodText()->GetLabel(), "LabelWipeMethodPrefix");
    WizardTest::pickChoice(page->wipeMethod(), 1);
    EXPECT_EQ(op.method, Operations::wmRandom);
}

} // namespace
