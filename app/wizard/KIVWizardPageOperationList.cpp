#include "app/wizard/KIVWizardPageOperationList.h"

#include "app/KIVController.h"
#include "app/wizard/WizardPageFrame.h"
#include "framework/GUIController.h"
#include "framework/WXColour.h"
#include "framework/WXScrollbars.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace
{

// What the row panel keeps left and right of its rows: the indent spacer
// with its borders and the border around the column of rows.
constexpr int rowListMargins = 5 + 2 * 5 + 2 * 5;

// How far the label of the check box starts from its left edge.
int labelIndent(const wxCheckBox& checkBox)
{
    return std::max(0, checkBox.GetBestSize().x - checkBox.GetTextExtent(checkBox.GetLabelText()).x);
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(KIVWizardPageOperationList, KIVWizardPage);

wxBEGIN_EVENT_TABLE(KIVWizardPageOperationList, KIVWizardPage)
wxEND_EVENT_TABLE()

KIVWizardPageOperationList::KIVWizardPageOperationList()
{
    Init();
}

KIVWizardPageOperationList::KIVWizardPageOperationList(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                                       const wxSize& size, long style)
{
    Init();
    Create(parent, id, position, size, style);
}

bool KIVWizardPageOperationList::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                        long style)
{
    KIVWizardPage::Create(parent, id, position, size, style);
    CreateControls();
    Wizard::styleFrame(pagePanel, rowPanel);
    return true;
}

void KIVWizardPageOperationList::Init()
{
    pagePanel = nullptr;
    headerLabel = nullptr;
    rowPanel = nullptr;
    rowSizer = nullptr;
    footerLabel = nullptr;
}

void KIVWizardPageOperationList::CreateControls()
{
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(pageSizer);

    pagePanel = new wxPanel(this, pagePanelId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                            "panel");
    pageSizer->Add(pagePanel, 1, wxEXPAND, 5);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    pagePanel->SetSizer(panelSizer);

    headerLabel = new wxStaticText(pagePanel, wxID_STATIC, wxGetTranslation("LabelHeader"), wxDefaultPosition,
                                   wxDefaultSize, 0);
    panelSizer->Add(headerLabel, 0, wxEXPAND | wxALL, 5);

    // The rows scroll when the header, the wrapped footer and all rows do not
    // fit the page together: a row squeezed out of sight would still take
    // the focus. The list gives up its height before the texts do, down to
    // two lines, shows that it scrolls, and shows the focused row.
    rowPanel = new wxScrolledWindow(pagePanel, rowPanelId, wxDefaultPosition, wxSize(300, 200),
                                    wxTAB_TRAVERSAL | wxNO_BORDER | wxVSCROLL, "panel");
    rowPanel->SetScrollRate(0, rowPanel->GetCharHeight());
    rowPanel->SetMinSize(wxSize(300, 2 * rowPanel->GetCharHeight()));
    WXUtils::keepScrollbarsVisible(*rowPanel);
    panelSizer->Add(rowPanel, 1, wxEXPAND, 5);
    auto* rowPanelSizer = new wxBoxSizer(wxHORIZONTAL);
    rowPanel->SetSizer(rowPanelSizer);
    rowPanelSizer->Add(5, 5, 0, wxEXPAND | wxALL, 5);
    rowSizer = new wxBoxSizer(wxVERTICAL);
    rowPanelSizer->Add(rowSizer, 1, wxEXPAND | wxALL, 5);

    footerLabel = new wxStaticText(pagePanel, wxID_STATIC, wxGetTranslation("LabelFooter"), wxDefaultPosition,
                                   wxDefaultSize, 0);
    panelSizer->Add(footerLabel, 0, wxEXPAND | wxALL, 5);

    pagePanel->Bind(wxEVT_SIZE, &KIVWizardPageOperationList::OnSize, this, pagePanelId);
    rowPanel->Bind(wxEVT_CHILD_FOCUS, &KIVWizardPageOperationList::OnRowFocus, this);
}

void KIVWizardPageOperationList::setHeader(const wxString& text)
{
    headerLabel->SetLabelText(text);
}

void KIVWizardPageOperationList::setFooter(const wxString& text)
{
    if (&text != &footerText)
        footerText = text;
    footerLabel->SetLabelText(footerText);
    Wizard::wrapFooter(footerLabel, pagePanel);
}

void KIVWizardPageOperationList::addOperation(const wxString& label, bool ticked, bool enabled,
                                              const wxString& warning, const wxString& reason)
{
    const wxWindowID id = firstCheckBoxId + static_cast<wxWindowID>(rows.size());
    auto* checkBox = new wxCheckBox(rowPanel, id, wxGetTranslation("Checkbox"), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "check");
    checkBox->SetValue(ticked);
    checkBox->SetLabelText(label);
    checkBox->Enable(enabled);
    checkBox->Bind(wxEVT_CHECKBOX, &KIVWizardPageOperationList::OnCheckboxoperationClick, this, id);
    rowSizer->Add(checkBox, 0, wxEXPAND | wxALL, rowBorder);
    OperationListRow row{checkBox, warning, nullptr, wxString()};
    if (!enabled)
    {
        // The style's text colour, inherited from the panel, would paint the
        // label of a row that cannot be chosen like every other one.
        const wxColour faded = WXUtils::blendColours(checkBox->GetForegroundColour(), rowPanel->GetBackgroundColour());
        checkBox->SetForegroundColour(faded);
        if (!reason.empty())
        {
            // A faded row alone leaves the user guessing; the line sits
            // under the label, past the box.
            row.reason = reason;
            row.reasonLine = new wxStaticText(rowPanel, wxID_STATIC, wxEmptyString);
            row.reasonLine->SetForegroundColour(faded);
            row.reasonLine->SetLabelText(reason);
            checkBox->SetToolTip(reason);
            auto* reasonRow = new wxBoxSizer(wxHORIZONTAL);
            reasonRow->AddSpacer(labelIndent(*checkBox));
            reasonRow->Add(row.reasonLine, 1);
            rowSizer->Add(reasonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, rowBorder);
        }
    }
    rows.push_back(row);
    wrapReasons();
    rowPanel->FitInside();
}

void KIVWizardPageOperationList::wrapReasons()
{
    for (const OperationListRow& row : rows)
    {
        if (row.reasonLine == nullptr)
            continue;
        // Measured from the outer panel, which has its new size before the
        // list inside it is laid out; the list spans it less its scroll bar.
        const int listWidth = pagePanel->GetClientSize().x - (rowPanel->GetSize().x - rowPanel->GetClientSize().x);
        const int width = listWidth - rowListMargins - 2 * rowBorder - labelIndent(*row.checkBox);
        row.reasonLine->SetLabelText(row.reason);
        if (width > 0)
            row.reasonLine->Wrap(width);
    }
}

bool KIVWizardPageOperationList::isOperationChecked(size_t row) const
{
    return rows.at(row).checkBox->GetValue();
}

void KIVWizardPageOperationList::OnCheckboxoperationClick(wxCommandEvent& event)
{
    auto* checkBox = dynamic_cast<wxCheckBox*>(event.GetEventObject());
    const int row = event.GetId() - firstCheckBoxId;
    if (checkBox == nullptr || row < 0 || static_cast<size_t>(row) >= rows.size())
        return;
    const OperationListRow& clicked = rows[row];
    if (!checkBox->GetValue() || clicked.warning.empty())
        return;
    // Only the first destructive operation asks: once the user has agreed to
    // one, ticking another is plainly meant.
    const auto warnedTicked = std::count_if(rows.begin(), rows.end(), [](const OperationListRow& each) {
        return !each.warning.empty() && each.checkBox->GetValue();
    });
    if (warnedTicked != 1)
        return;
    checkBox->SetValue(false);
    const wxString caption = Application::translatedText("SelectOperationPage.OperationWarningTitle");
    const int answer = app().showMessage(clicked.warning, caption, wxYES_NO | wxNO_DEFAULT, wxTheApp->GetTopWindow());
    if (answer == wxYES)
        checkBox->SetValue(true);
}

void KIVWizardPageOperationList::OnRowFocus(wxChildFocusEvent& event)
{
    // The scrolled window's own handling runs after this one and leaves a
    // row that already is in view as it is; it would stop a pixel short of
    // the last row and ignore the row's border.
    event.Skip();
    wxWindow* row = event.GetWindow();
    int stepX = 0;
    int stepY = 0;
    rowPanel->GetScrollPixelsPerUnit(&stepX, &stepY);
    if (row == nullptr || row->GetParent() != rowPanel || stepY <= 0)
        return;
    int startX = 0;
    int startY = 0;
    rowPanel->GetViewStart(&startX, &startY);
    const int shown = startY * stepY;
    const int top = shown + row->GetPosition().y - rowBorder;
    const int bottom = shown + row->GetPosition().y + row->GetSize().y + rowBorder;
    const int height = rowPanel->GetClientSize().y;
    int first = startY;
    if (top < shown)
        first = std::max(0, top) / stepY;
    else if (bottom > shown + height)
        first = (bottom - height + stepY - 1) / stepY;
    if (first != startY)
        rowPanel->Scroll(-1, first);
}

void KIVWizardPageOperationList::OnSize(wxSizeEvent& event)
{
    event.Skip();
    setFooter(footerText);
    wrapReasons();
    rowPanel->FitInside();
}

wxIcon KIVWizardPageOperationList::GetIconResource(const wxString&)
{
    return wxNullIcon;
}
