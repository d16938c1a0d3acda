#pragma once

#include "app/wizard/KIVWizardPage.h"

#include <vector>

class wxBoxSizer;
class wxChildFocusEvent;
class wxCheckBox;
class wxScrolledWindow;
class wxStaticText;

// One row of the operation list: a check box and the warning shown before a
// destructive operation is ticked (empty for the others).
struct OperationListRow
{
    wxCheckBox* checkBox = nullptr;
    wxString warning;
};

// The first page of every wizard: a header, one check box per operation kind
// of the family and a footer. The controller fills the rows and later reads
// the ticks; the page itself knows no operations.
class KIVWizardPageOperationList : public KIVWizardPage
{
    wxDECLARE_DYNAMIC_CLASS(KIVWizardPageOperationList);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID pageId = 10400;
    static constexpr wxWindowID rowPanelId = 10401;
    static constexpr wxWindowID pagePanelId = 10402;
    static constexpr wxWindowID firstCheckBoxId = 13000;
    // Around each row's check box.
    static constexpr int rowBorder = 5;

    KIVWizardPageOperationList();
    KIVWizardPageOperationList(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                               long style);
    ~KIVWizardPageOperationList() override = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    void Init();
    void CreateControls();

    void setHeader(const wxString& text);
    void setFooter(const wxString& text);
    void addOperation(const wxString& label, bool ticked, bool enabled, const wxString& warning);
    // Throws std::out_of_range for a row that was never added.
    bool isOperationChecked(size_t row) const;

    size_t rowCount() const { return rows.size(); }
    wxCheckBox* rowCheckBox(size_t row) const { return rows.at(row).checkBox; }
    wxStaticText* header() const { return headerLabel; }
    wxStaticText* footer() const { return footerLabel; }
    wxPanel* outerPanel() const { return pagePanel; }

    wxIcon GetIconResource(const wxString& name);

private:
    void OnCheckboxoperationClick(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnRowFocus(wxChildFocusEvent& event);

    wxPanel* pagePanel;
    wxStaticText* headerLabel;
    wxScrolledWindow* rowPanel;
    wxBoxSizer* rowSizer;
    wxStaticText* footerLabel;
    wxString footerText;
    std::vector<OperationListRow> rows;
};
