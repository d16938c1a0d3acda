/*
 * Lets the user pick a wipe method and writes the pick straight into the operation bound to the
 * page. setOperation binds the operation and shows its current method; from then on the choice
 * event stores each new selection and refreshes the texts. The controls must exist before
 * setOperation, which selects an item in the choice.
 */
#include "app/wizard/KIVWizardPageWipe.h"

#include "app/KIVController.h"
#include "app/Operation/OperationWipe.h"
#include "app/wizard/WizardPageFrame.h"

#include <wx/choice.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// wxWidgets creates the class by name through its default constructor, so that constructor has to
// stay.
wxIMPLEMENT_DYNAMIC_CLASS(KIVWizardPageWipe, KIVWizardPage);

wxBEGIN_EVENT_TABLE(KIVWizardPageWipe, KIVWizardPage)
    EVT_CHOICE(KIVWizardPageWipe::wipeMethodChoiceId, KIVWizardPageWipe::OnChoicewipemethodSelected)
wxEND_EVENT_TABLE()

KIVWizardPageWipe::KIVWizardPageWipe()
{
    Init();
}

KIVWizardPageWipe::KIVWizardPageWipe(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                     long style)
{
    // Init comes before Create: run afterwards, it would null any control pointers already stored.
    Init();
    Create(parent, id, position, size, style);
}

void KIVWizardPageWipe::Init()
{
    wipeMethodLabel = nullptr;
    wipeMethodChoice = nullptr;
    operation = nullptr;
}

void KIVWizardPageWipe::CreateControls()
{
    const Wizard::PageFrame frame =
        buildFrame(pagePanelId, rowPanelId, wxGetTranslation("LabelHeader"), wxGetTranslation("LabelFooter"));

    wxBoxSizer* row = Wizard::addPageRow(frame);
    wipeMethodLabel = Wizard::addRowLabel(frame, row, wxGetTranslation("LabelWipeMethodPrefix"), true);
    wipeMethodChoice = new wxChoice(rowPanel, wipeMethodChoiceId);
    // In WipeMethod order: the item index is the value stored.
    for (const char* textId : {"WipeMethod.Zero", "WipeMethod.Random", "WipeMethod.TwoPassRandom"})
        wipeMethodChoice->Append(Application::translatedText(textId));
    // No width of its own: the sizer gives it its best size, which fits the
    // longest method at the page's font (the methods differ only at their ends).
    row->Add(wipeMethodChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

void KIVWizardPageWipe::setOperation(Operations::OperationWipe* op)
{
    // op must not be null: it is dereferenced at once. The stored method doubles as the index of
    // the item to select.
    operation = op;
    showOperation(*op, [&] { Wizard::selectIndex(*wipeMethodChoice, op->method); });
}

void KIVWizardPageWipe::updateTexts()
{
    Wizard::refreshPageTexts(device, operation, headerLabel, footerLabel, pagePanel,
                             {{wipeMethodLabel, "OperationPage.LabelWipeMethodPrefix"}});
}

void KIVWizardPageWipe::OnChoicewipemethodSelected(wxCommandEvent&)
{
    // wxNOT_FOUND is -1; without this test the cast below would store it as a method. With the
    // second item picked, index 1 is stored, the method listed as WipeMethod.Random.
    if (operation == nullptr || wipeMethodChoice->GetSelection() == wxNOT_FOUND)
        return;
    operation->method = static_cast<Operations::WipeMethod>(wipeMethodChoice->GetSelection());
    updateTexts();
}

wxIcon KIVWizardPageWipe::GetIconResource(const wxString&)
{
    return wxNullIcon;
}
