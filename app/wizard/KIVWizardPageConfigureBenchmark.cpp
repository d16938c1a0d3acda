/*
 * Builds the page that edits one benchmark operation in place. CreateControls lays out a choice
 * and three sliders, and setOperation then keeps the operation's pointer and loads its settings
 * into them. From there the handlers lead: a handler copies its control's value into the operation
 * and calls updateTexts, which refreshes the captions that show the values. Until setOperation has
 * run the pointer is null and the handlers return without effect.
 */
#include "app/wizard/KIVWizardPageConfigureBenchmark.h"

#include "app/KIVController.h"
#include "app/Operation/OperationPatternIO.h"
#include "app/wizard/BlocksChoice.h"
#include "app/wizard/WizardPageFrame.h"

#include <wx/choice.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(KIVWizardPageConfigureBenchmark, KIVWizardPage);

// Events find their handlers by window id, so these ids must be the ones CreateControls gives the
// controls. EVT_SLIDER also fires during a drag, which keeps the caption in step with the thumb.
wxBEGIN_EVENT_TABLE(KIVWizardPageConfigureBenchmark, KIVWizardPage)
    EVT_CHOICE(KIVWizardPageConfigureBenchmark::blocksChoiceId, KIVWizardPageConfigureBenchmark::OnChoiceblocksSelected)
    EVT_SLIDER(KIVWizardPageConfigureBenchmark::maxTimeSliderId, KIVWizardPageConfigureBenchmark::OnSlidermaxtimeUpdated)
    EVT_SLIDER(KIVWizardPageConfigureBenchmark::maxDataSliderId, KIVWizardPageConfigureBenchmark::OnSlidermaxdataUpdated)
    EVT_SLIDER(KIVWizardPageConfigureBenchmark::startPosSliderId,
               KIVWizardPageConfigureBenchmark::OnSliderstartposUpdated)
wxEND_EVENT_TABLE()

KIVWizardPageConfigureBenchmark::KIVWizardPageConfigureBenchmark()
{
    // The wx class registry creates a page through this constructor, before any window exists, so
    // the pointers must be null from the start.
    Init();
}

KIVWizardPageConfigureBenchmark::KIVWizardPageConfigureBenchmark(wxWindow* parent, wxWindowID id,
                                                                 const wxPoint& position, const wxSize& size,
                                                                 long style)
{
    // Has to run before Create: afterwards it would clear widget pointers that are already filled.
    Init();
    Create(parent, id, position, size, style);
}

void KIVWizardPageConfigureBenchmark::Init()
{
    blocksLabel = nullptr;
    blocksChoice = nullptr;
    maxTimeLabel = nullptr;
    maxTimeSlider = nullptr;
    maxDataLabel = nullptr;
    maxDataSlider = nullptr;
    startPosLabel = nullptr;
    startPosSlider = nullptr;
    operation = nullptr;
}

void KIVWizardPageConfigureBenchmark::CreateControls()
{
    const Wizard::PageFrame frame =
        buildFrame(pagePanelId, rowPanelId, wxGetTranslation("LabelHeader"), wxGetTranslation("LabelFooter"));

    wxBoxSizer* row = Wizard::addPageRow(frame);
    blocksLabel = Wizard::addRowLabel(frame, row, wxGetTranslation("LabelBlocksPrefix"), true);
    blocksChoice = new wxChoice(rowPanel, blocksChoiceId, wxDefaultPosition, wxSize(100, -1));
    row->Add(blocksChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Without value labels: the row caption tells the value.
    const auto addSlider = [&](const char* placeholder, wxWindowID id, int value, int minimum, int maximum,
                               wxStaticText*& label) {
        wxBoxSizer* sliderRow = Wizard::addPageRow(frame);
        // Handed back through the reference parameter, so that one call yields both the caption
        // and the slider of a row.
        label = Wizard::addRowLabel(frame, sliderRow, wxGetTranslation(placeholder), true);
        auto* slider = new wxSlider(rowPanel, id, value, minimum, maximum, wxDefaultPosition, wxSize(100, -1),
                                    wxSL_HORIZONTAL);
        sliderRow->Add(slider, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        return slider;
    };
    // The order is value, minimum, maximum. The first values stand only until setOperation loads
    // the operation's own. Both limits start at 1, so the sliders cannot set a limit of zero, and
    // the start position stops at 99 percent.
    maxTimeSlider = addSlider("LabelMaxTimePrefix", maxTimeSliderId, 30, 1, 120, maxTimeLabel);
    maxDataSlider = addSlider("LabelMaxDataPrefix", maxDataSliderId, 200, 1, 5000, maxDataLabel);
    startPosSlider = addSlider("LabelStartPosPrefix", startPosSliderId, 50, 0, 99, startPosLabel);
}

// op must not be null, as it is dereferenced at once. Setting the controls in code sends no
// command events, so loading does not write back through the handlers.
void KIVWizardPageConfigureBenchmark::setOperation(Operations::OperationPatternIO* op)
{
    operation = op;
    showOperation(*op, [&] {
        Wizard::fillBlocksChoice(*blocksChoice, op->blocksPerOperation);
        maxDataSlider->SetValue(op->maxMB);
        maxTimeSlider->SetValue(op->maxSeconds);
        // The product in single precision, as the handler divides: 0.53f * 100
        // is 52.99999, which the 0.1 lifts back to 53.
        const float percent = op->startPosition * 100.0f;
        // The 0.1 is too small to carry a whole percent over to the next one: 53.1 is still cut to
        // 53.
        startPosSlider->SetValue(static_cast<int>(std::trunc(static_cast<double>(percent) + 0.1)));
        // The random kinds always start at block 0: a start slider there would
        // promise a range the run does not keep.
        const bool startUsed = Operations::usesStartPosition(op->getKind());
        startPosLabel->Show(startUsed);
        startPosSlider->Show(startUsed);
        // Show alone does not move the neighbours; the sizers drop or reserve the row's space at
        // the next layout.
        rowPanel->Layout();
        pagePanel->Layout();
    });
}

void KIVWizardPageConfigureBenchmark::updateTexts()
{
    if (!Wizard::refreshPageTexts(device, operation, headerLabel, footerLabel, pagePanel,
                                  {{blocksLabel, "OperationPage.LabelBlocksPrefix"},
                                   {maxTimeLabel, "OperationPage.LabelMaxTimePrefix"},
                                   {maxDataLabel, "OperationPage.LabelMaxDataPrefix"},
                                   {startPosLabel, "OperationPage.LabelStartPosPrefix"}}))
        return;
    pagePanel->Layout();
}

void KIVWizardPageConfigureBenchmark::OnChoiceblocksSelected(wxCommandEvent&)
{
    if (operation == nullptr)
        return;
    // Stored before updateTexts, which passes the operation on for the captions and so has to find
    // the new value there.
    operation->blocksPerOperation = Wizard::pickedBlocks(*blocksChoice);
    updateTexts();
}

void KIVWizardPageConfigureBenchmark::OnSlidermaxtimeUpdated(wxCommandEvent&)
{
    if (operation == nullptr)
        return;
    operation->maxSeconds = maxTimeSlider->GetValue();
    updateTexts();
}

void KIVWizardPageConfigureBenchmark::OnSlidermaxdataUpdated(wxCommandEvent&)
{
    if (operation == nullptr)
        return;
    operation->maxMB = maxDataSlider->GetValue();
    updateTexts();
}

void KIVWizardPageConfigureBenchmark::OnSliderstartposUpdated(wxCommandEvent&)
{
    if (operation == nullptr)
        return;
    // The cast comes before the division: 53 / 100 in integers would be 0, in floats it is about
    // 0.53. setOperation turns the fraction back into a percentage.
    operation->startPosition = static_cast<float>(startPosSlider->GetValue()) / 100.0f;
    updateTexts();
}

wxIcon KIVWizardPageConfigureBenchmark::GetIconResource(const wxString&)
{
    return wxNullIcon;
}
