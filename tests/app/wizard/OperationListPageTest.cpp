/*
 * Tests the wizard page that lists operations as rows of checkboxes: the question before a warned
 * row is ticked, the look of disabled rows, and the wrapping of footer and reason texts. A page is
 * built on the host's frame, its rows are added, and host.show() then displays it. Clicks go to
 * the row's checkbox and the result is read back through isOperationChecked(). The layout tests
 * resize the frame, let the event loop run until the page has followed, and then measure what is
 * on screen.
 */
#include "app/wizard/KIVWizardPageOperationList.h"
#include "tests/app/wizard/WizardTestKit.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/ShownDialog.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace
{

using WizardTest::ExpectMessageWindow;
using WizardTest::PageHost;
using WizardTest::ShownMessage;

// Three reads, then three writes that warn, as a family's list shows them.
KIVWizardPageOperationList* listPage(PageHost& host, bool lastEnabled = true)
{
    auto* page = new KIVWizardPageOperationList(host.frame(), KIVWizardPageOperationList::pageId, wxDefaultPosition,
                                                wxSize(400, 300), wxTAB_TRAVERSAL);
    // Rows 0 to 2 get no warning text and rows 3 to 5 get one, which is what makes a click on them
    // ask. Row 5 is the one that lastEnabled can turn off. The ampersands in label and warning are
    // there to show that neither text loses them.
    for (int row = 0; row < 6; ++row)
    {
        const bool write = row >= 3;
        page->addOperation(wxString::Format("Operation R&D %d", row), false, row != 5 || lastEnabled,
                           write ? wxString::Format("Row %d writes & erases", row) : wxString());
    }
    host.show(page);
    return page;
}

std::vector<bool> ticks(const KIVWizardPageOperationList& page)
{
    std::vector<bool> result;
    for (size_t row = 0; row < page.rowCount(); ++row)
        result.push_back(page.isOperationChecked(row));
    return result;
}

struct Click
{
    int row;
    // wxYES or wxNO when the click must ask; 0 when it must not.
    int answer;
    // The ticks of the whole list after the click, so a click that changes another row is caught
    // too.
    std::vector<bool> after;
};

// The table is one running session: a click starts from the ticks the one before has left. Row 3
// asks while rows 3 to 5 are clear, row 4 then does not because row 3 is ticked, and after both
// are unticked row 4 asks again. The tick on row 0 plays no part, as that row has no warning.
TEST(OperationListPage, TickingAWriteAsksOnlyWhenItIsTheOnlyWarnedOne)
{
    PageHost host;
    KIVWizardPageOperationList* page = listPage(host);
    const std::vector<Click> clicks = {
        {0, 0, {true, false, false, false, false, false}},   // a read never asks
        {3, wxNO, {true, false, false, false, false, false}}, // No leaves it unticked
        {3, wxYES, {true, false, false, true, false, false}}, // Yes ticks it
        {4, 0, {true, false, false, true, true, false}},      // a second write asks nothing
        {3, 0, {true, false, false, false, true, false}},     // unticking never asks
        {4, 0, {true, false, false, false, false, false}},
        {4, wxYES, {true, false, false, false, true, false}}, // all clear again: asks again
        {1, 0, {true, true, false, false, true, false}},
        {0, 0, {false, true, false, false, true, false}},
    };
    for (size_t step = 0; step < clicks.size(); ++step)
    {
        const Click& click = clicks[step];
        ShownMessage shown;
        if (click.answer != 0)
        {
            wxTEST_DIALOG(WizardTest::clickOn(page->rowCheckBox(click.row)), ExpectMessageWindow(click.answer, shown));
            EXPECT_EQ(shown.count, 1) << "step " << step;
            EXPECT_EQ(shown.text, wxString::Format("Row %d writes & erases", click.row)) << "step " << step;
            EXPECT_EQ(shown.caption, "Data will be lost") << "step " << step;
        }
        else
        {
            // No dialog is expected here, so no answer is prepared for one.
            WizardTest::clickOn(page->rowCheckBox(click.row));
        }
        EXPECT_EQ(ticks(*page), click.after) << "step " << step;
    }
}

TEST(OperationListPage, RowsHaveTheirIdsLabelsAndStates)
{
    PageHost host;
    KIVWizardPageOperationList* page = listPage(host, false);
    ASSERT_EQ(page->rowCount(), 6u);
    for (size_t row = 0; row < 6; ++row)
    {
        wxCheckBox* box = page->rowCheckBox(row);
        EXPECT_EQ(box->GetId(), 13000 + static_cast<int>(row));
        EXPECT_EQ(box->GetName(), "check");
        // GetLabelText() strips mnemonic marks, so a label set with a bare & would come back
        // without it; the page has to escape the text.
        EXPECT_EQ(box->GetLabelText(), wxString::Format("Operation R&D %zu", row)) << "the & is no mnemonic";
    }
    // A disabled row does not tick, and asks nothing.
    WizardTest::clickOn(page->rowCheckBox(5));
    EXPECT_FALSE(page->isOperationChecked(5));
    EXPECT_FALSE(page->rowCheckBox(5)->IsEnabled());
    // Six rows have the indexes 0 to 5, so 6 is the first one out of range.
    EXPECT_THROW(page->isOperationChecked(6), std::out_of_range);
    EXPECT_EQ(page->GetBackgroundColour(), wxColour(190, 186, 109));
    EXPECT_EQ(page->outerPanel()->GetBackgroundColour(), wxColour(0xFF, 0xF0, 0xE0)) << "Wizard style";
}

// How far the label's strongest pixel lies from the page's background: the
// text's contrast as the screen shows it.
int labelContrast(wxCheckBox* box)
{
    const wxImage shot = TestSupport::screenshot(box->GetScreenRect());
    EXPECT_TRUE(shot.IsOk());
    // A function that returns a value cannot use ASSERT, so a failed shot is reported above and
    // ends here with 0, which also fails the caller's lower limits.
    if (!shot.IsOk())
        return 0;
    const wxColour background = box->GetParent()->GetBackgroundColour();
    int strongest = 0;
    // The label's text ends the drawn part; the box's indicator before it
    // is left out.
    const int textWidth = box->GetTextExtent(box->GetLabelText()).x;
    // The scan covers the last three quarters of the text. With a text 120 wide that ends at 140,
    // it runs from 140 - 90 = 50 up to 139, clear of the indicator. The end is cut to the shot's
    // width because the best size may be larger than the control on screen.
    const int textEnd = std::min(shot.GetWidth(), box->GetBestSize().x);
    for (int y = 0; y < shot.GetHeight(); ++y)
        for (int x = std::max(0, textEnd - textWidth * 3 / 4); x < textEnd; ++x)
            strongest = std::max(strongest, std::abs(shot.GetRed(x, y) - background.Red()) +
                                                std::abs(shot.GetGreen(x, y) - background.Green()) +
                                                std::abs(shot.GetBlue(x, y) - background.Blue()));
    return strongest;
}

// The style's text colour must not make a row that cannot be chosen look
// like one that can (the Repair list's Format row on a whole disk).
TEST(OperationListPage, ADisabledRowIsDrawnDisabled)
{
    ASSERT_TRUE(TestSupport::canTakeScreenshots()) << "ImageMagick's import is needed (scripts/install-deps)";
    PageHost host;
    auto* page = new KIVWizardPageOperationList(host.frame(), KIVWizardPageOperationList::pageId, wxDefaultPosition,
                                                wxSize(400, 300), wxTAB_TRAVERSAL);
    // Both rows have the same label and warning, so a difference in contrast can only come from
    // the enabled state.
    page->addOperation("Format Format Format", false, true, "warn");
    page->addOperation("Format Format Format", false, false, "warn");
    host.show(page);
    // Placed means no redraw waits either: the shot shows the rows' colours.
    ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(page));
    const int enabled = labelContrast(page->rowCheckBox(0));
    const int disabled = labelContrast(page->rowCheckBox(1));
    // Contrast is the sum of three channel differences, so it lies between 0 and 765. With 300 for
    // the enabled row, the disabled one must stay below 200 to count as faded and above 40 to
    // count as visible.
    EXPECT_GT(enabled, 200) << "the enabled label reads clearly";
    EXPECT_LT(disabled, enabled * 2 / 3) << "the disabled label is faded";
    EXPECT_GT(disabled, 40) << "and still there";
}

TEST(OperationListPage, TickedRowsStartTickedAndClassFactoryMakesPages)
{
    PageHost host;
    auto* page = new KIVWizardPageOperationList(host.frame(), KIVWizardPageOperationList::pageId, wxDefaultPosition,
                                                wxSize(400, 300), wxTAB_TRAVERSAL);
    // The second row starts ticked although it has a warning: the question belongs to the user's
    // click, not to adding a row.
    page->addOperation("read", true, true, wxString());
    page->addOperation("write", true, true, "warn");
    EXPECT_EQ(ticks(*page), (std::vector<bool>{true, true}));
    for (const char* name : {"KIVWizardPage", "KIVWizardPageOperationList", "KIVWizardPageConfigureBenchmark",
                             "KIVWizardPageConfigureDiagnostic", "KIVWizardPageFormat", "KIVWizardPageWipe",
                             "KIVWizardPageBackupRestore"})
    {
        // Objects from the factory are default constructed and have no parent window that would
        // delete them, so the loop does it.
        wxObject* made = wxCreateDynamicObject(name);
        EXPECT_NE(dynamic_cast<KIVWizardPage*>(made), nullptr) << name;
        delete made;
    }
}

// Every line of the label, measured in its own font, fits the width.
void expectLinesFit(wxStaticText* label, int width)
{
    wxClientDC dc(label);
    dc.SetFont(label->GetFont());
    // Empty lines are kept as tokens, so a stray line break still counts as a line. The text must
    // have wrapped at least once, so callers need a width too small for the whole text; otherwise
    // the width check would prove little.
    const wxArrayString lines = wxStringTokenize(label->GetLabelText(), "\n", wxTOKEN_RET_EMPTY_ALL);
    EXPECT_GT(lines.size(), 1u) << label->GetLabelText();
    for (const wxString& line : lines)
        EXPECT_LE(dc.GetTextExtent(line).x, width) << line;
}

TEST(OperationListPage, FooterRewrapsWhenThePageNarrows)
{
    PageHost host;
    KIVWizardPageOperationList* page = listPage(host);
    const wxString footer = "The footer of R&D: every word of this footer must stay on a line no wider than the "
                            "page, whatever width the wizard gets, and the ampersand stays an ampersand.";
    page->setFooter(footer);
    // The page gets narrower on each round. Joining the lines must give back the original footer,
    // which fails if breaks from an earlier width stay in the text or fall inside a word. The 20
    // taken off the width is the room kept free beside the text.
    for (const int width : {500, 300, 220})
    {
        host.frame()->SetClientSize(width, 400);
        TestSupport::runEventLoopUntil([&] { return page->outerPanel()->GetClientSize().x == width; }, 30000);
        // The wait also ends after its 30 s limit, so the width is checked again before anything
        // is measured.
        ASSERT_EQ(page->outerPanel()->GetClientSize().x, width);
        expectLinesFit(page->footer(), width - 20);
        wxString joined = page->footer()->GetLabelText();
        joined.Replace("\n", " ");
        EXPECT_EQ(joined, footer);
    }
}

// A row that cannot be chosen says why in a line under its label, in the
// faded colour, whole at every width of the page; a row that can be chosen,
// or that was given no reason, has no line.
TEST(OperationListPage, AFadedRowShowsItsReasonUnderItsLabel)
{
    PageHost host;
    auto* page = new KIVWizardPageOperationList(host.frame(), KIVWizardPageOperationList::pageId, wxDefaultPosition,
                                                wxSize(400, 300), wxTAB_TRAVERSAL);
    const wxString reason = "Only a volume of R&D can be formatted: choose one of its volumes in the device list "
                            "and open this wizard again for it.";
    // The three rows cover the cases: a reason on an enabled row, which must not show, a reason on
    // a disabled row, and a disabled row with no reason.
    page->addOperation("Wipe", false, true, "warn", "never shown: the row can be chosen");
    page->addOperation("Format", false, false, "warn", reason);
    page->addOperation("Restore", false, false, "warn");
    host.show(page);
    EXPECT_EQ(page->rowReasonLine(0), nullptr);
    EXPECT_EQ(page->rowReasonLine(2), nullptr);
    EXPECT_TRUE(page->rowCheckBox(0)->GetToolTipText().empty());
    // Line and box are fetched once and used at both widths, so the test relies on the page
    // rewrapping the same control.
    wxStaticText* line = page->rowReasonLine(1);
    ASSERT_NE(line, nullptr);
    wxCheckBox* box = page->rowCheckBox(1);
    EXPECT_EQ(box->GetToolTipText(), reason);
    EXPECT_EQ(line->GetForegroundColour(), box->GetForegroundColour()) << "faded like its row";
    for (const int width : {600, 300})
    {
        SCOPED_TRACE(width);
        host.frame()->SetClientSize(width, 500);
        TestSupport::runEventLoopUntil([&] { return page->outerPanel()->GetClientSize().x == width; }, 30000);
        ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(line));
        wxString joined = line->GetLabelText();
        joined.Replace("\n", " ");
        EXPECT_EQ(joined, reason) << "the & is no mnemonic";
        EXPECT_TRUE(line->IsShownOnScreen());
        const wxRect boxRect = box->GetScreenRect();
        const wxRect lineRect = line->GetScreenRect();
        const wxRect list = line->GetParent()->GetScreenRect();
        // GetBottom() is the last pixel row inside the box: a box at y 10 with height 20 gives 29,
        // and the line may start there or lower.
        EXPECT_GE(lineRect.y, boxRect.GetBottom()) << "under its row";
        EXPECT_LT(lineRect.y, page->rowCheckBox(2)->GetScreenRect().y) << "before the next row";
        EXPECT_GT(lineRect.x, boxRect.x) << "under the label, past the box";
        EXPECT_LE(lineRect.GetRight(), list.GetRight()) << "inside the list";
        EXPECT_GE(lineRect.height, line->GetBestSize().y) << "no line of it cut";
        // The room for the text runs from the line's left edge to the list's right edge. For a
        // list 300 wide at x 100 and a line at x 130, that is 300 - (130 - 100) = 270.
        expectLinesFit(line, list.width - (lineRect.x - list.x));
    }
}

} // namespace
