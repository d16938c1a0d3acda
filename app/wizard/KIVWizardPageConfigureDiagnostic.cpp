/*
 * Edits the block count of one diagnostic operation. CreateControls makes an empty choice,
 * setOperation fills it and selects from the operation's current value, and a pick by the user is
 * written back before the texts are refreshed. Both the handler and the text refresh can run
 * before an operation is set, so the handler checks the pointer first.
 */
#include "app/wizard/KIVWizardPageConfigureDiagnostic.h"

#include "app/KIVController.h"
#include "app/Operation/OperationPatternIO.h"
#include "app/wizard/BlocksChoice.h"
#include "app/wizard/WizardPageFrame.h"

#include <wx/choice.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(KIVWizardPageConfigureDiagnostic, KIVWizardPage);

wxBEGIN_EVENT_TABLE(KIVWizardPageConfigureDiagnostic, KIVWizardPage)
    EVT_CHOICE(KIVWizardPageConfigureDiagnostic::blocksChoiceId,
               KIVWizardPageConfigureDiagnostic::OnChoiceblocksSelected)
wxEND_EVENT_TABLE()

KIVWizardPageConfigureDiagnostic::KIVWizardPageConfigureDiagnostic()
{
    Init();
}

KIVWizardPageConfigureDiagnostic::KIVWizardPageConfigureDiagnostic(wxWindow* parent, wxWindowID id,
                                                                   const wxPoint& position, const wxSize& size,
                                                                   long style)
{
    Init();
    // Comes after Init, so that the pointers set while the window is built are kept.
    Create(parent, id, position, size, style);
}

void KIVWizardPageConfigureDiagnostic::Init()
{
    blocksLabel = nullptr;
    blocksChoice = nullptr;
    operation = nullptr;
}

void KIVWizardPageConfigureDiagnostic::CreateControls()
{
    const Wizard::PageFrame frame =
        buildFrame(pagePanelId, rowPanelId, wxGetTranslation("Static text"), wxGetTranslation("Static text"));

    wxBoxSizer* row = Wizard::addPageRow(frame);
    blocksLabel = Wizard::addRowLabel(frame, row, wxGetTranslation("LabelBlocksPrefix"), true);
    // Stays without items until setOperation, because the list is filled with the operation's
    // block count at hand.
    blocksChoice = new wxChoice(rowPanel, blocksChoiceId, wxDefaultPosition, wxSize(100, -1));
    row->Add(blocksChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

void KIVWizardPageConfigureDiagnostic::setOperation(Operations::OperationPatternIO* op)
{
    operation = op;
    // The lambda holds op by reference, so it is valid only while this call runs. op itself must
    // not be null.
    showOperation(*op, [&] { Wizard::fillBlocksChoice(*blocksChoice, op->blocksPerOperation); });
}

void KIVWizardPageConfigureDiagnostic::updateTexts()
{
    // The result can be ignored here, as no further step depends on the refresh having taken
    // place.
    Wizard::refreshPageTexts(device, operation, headerLabel, footerLabel, pagePanel,
                             {{blocksLabel, "OperationPage.LabelBlocksPrefix"}});
}

void KIVWizardPageConfigureDiagnostic::OnChoiceblocksSelected(wxCommandEvent&)
{
    if (operation == nullptr)
        return;
    operation->blocksPerOperation = Wizard::pickedBlocks(*blocksChoice);
    updateTexts();
}

wxIcon KIVWizardPageConfigureDiagnostic::GetIconResource(const wxString&)
{
    return wxNullIcon;
}
