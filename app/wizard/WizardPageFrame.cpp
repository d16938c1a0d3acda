/*
 * Lays out the frame that settings pages have in common and fills it with translated text. A page
 * calls buildPageFrame first, because the row helpers need the panel and column sizer it returns.
 * The labels start with placeholders, which refreshPageTexts replaces once a device and an
 * operation are known. No state is kept here: everything lives in the widgets and the PageFrame
 * passed around.
 */
#include "app/wizard/WizardPageFrame.h"

#include "app/Operation/KIVDevice.h"
#include "app/Operation/Operation.h"
#include "framework/GUIController.h"
#include "translation/VariableSet.h"

#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace Wizard
{

namespace
{

wxPanel* framePanel(wxWindow* parent, int id)
{
    return new wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
}

wxStaticText* frameText(wxWindow* parent, const wxString& placeholder)
{
    return new wxStaticText(parent, wxID_STATIC, placeholder, wxDefaultPosition, wxDefaultSize, 0);
}

} // namespace

PageFrame buildPageFrame(wxWindow* page, int outerId, int innerId, const wxString& headerPlaceholder,
                         const wxString& footerPlaceholder)
{
    PageFrame frame;
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    // The window takes over its sizer, and a sizer takes over those added to it, so none of the
    // sizers made here is deleted by hand.
    page->SetSizer(pageSizer);

    frame.pagePanel = framePanel(page, outerId);
    pageSizer->Add(frame.pagePanel, 1, wxEXPAND, 5);
    auto* outerSizer = new wxBoxSizer(wxVERTICAL);
    frame.pagePanel->SetSizer(outerSizer);

    frame.headerLabel = frameText(frame.pagePanel, headerPlaceholder);
    outerSizer->Add(frame.headerLabel, 0, wxEXPAND | wxALL, 5);

    frame.rowPanel = framePanel(frame.pagePanel, innerId);
    // Proportion 1 gives the row panel all the spare height, while header and footer, with 0, keep
    // their own.
    outerSizer->Add(frame.rowPanel, 1, wxEXPAND, 5);
    auto* innerSizer = new wxBoxSizer(wxHORIZONTAL);
    frame.rowPanel->SetSizer(innerSizer);
    // A fixed spacer of 5 pixels with a border of 5 on either side indents the rows by 15 pixels.
    innerSizer->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    frame.columnSizer = new wxBoxSizer(wxVERTICAL);
    innerSizer->Add(frame.columnSizer, 1, wxEXPAND, 5);

    frame.footerLabel = frameText(frame.pagePanel, footerPlaceholder);
    outerSizer->Add(frame.footerLabel, 0, wxEXPAND | wxALL, 5);
    return frame;
}

wxBoxSizer* addPageRow(const PageFrame& frame)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    frame.columnSizer->Add(row, 0, wxEXPAND, 5);
    return row;
}

wxStaticText* addRowLabel(const PageFrame& frame, wxBoxSizer* row, const wxString& placeholder, bool stretch)
{
    // The label's parent is the row panel because the row lies in that panel's sizer; a sizer may
    // only arrange children of its own window.
    wxStaticText* label = frameText(frame.rowPanel, placeholder);
    row->Add(label, stretch ? 1 : 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return label;
}

void styleFrame(wxPanel* pagePanel, wxPanel* rowPanel)
{
    Application::applyNamedStyle(pagePanel, "Wizard");
    Application::applyNamedStyle(rowPanel, "Wizard");
}

bool refreshPageTexts(const KIVDevice* device, const Operations::Operation* operation, wxStaticText* headerLabel,
                      wxStaticText* footerLabel, wxPanel* pagePanel, std::initializer_list<PageText> rows)
{
    // Tested before any label is touched, so a page is never left half filled.
    if (device == nullptr || operation == nullptr)
        return false;
    Translation::VariableSet variables;
    device->exportVariables(variables);
    operation->exportVariables(variables);
    // Device and user texts may hold "&": never a mnemonic here.
    headerLabel->SetLabelText(Application::translatedText("OperationPage.WizardHeader", &variables));
    footerLabel->SetLabelText(Application::translatedText("OperationPage.WizardFooter", &variables));
    for (const PageText& row : rows)
        row.label->SetLabelText(Application::translatedText(row.textId, &variables));
    // Wrapping puts line breaks into the current label text, so it has to follow the setting of
    // the new text.
    wrapFooter(footerLabel, pagePanel);
    return true;
}

void wrapFooter(wxStaticText* footerLabel, wxPanel* pagePanel)
{
    // A client width of 400 wraps at 380. Below 20 the result is negative, which wxWidgets takes
    // as no wrapping.
    footerLabel->Wrap(pagePanel->GetClientSize().x - 20);
}

// With three items, index 2 selects the last one, while 3 or -1 clears the selection.
void selectIndex(wxChoice& choice, int index)
{
    choice.SetSelection(index >= 0 && index < static_cast<int>(choice.GetCount()) ? index : wxNOT_FOUND);
}

} // namespace Wizard
