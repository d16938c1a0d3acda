#pragma once

#include "app/wizard/KIVWizardPage.h"

#include <vector>

class wxBoxSizer;
class wxChildFocusEvent;
class wxCheckBox;
class wxScrolledWindow;
class wxStaticText;

// One row of the operation list: a check box, the warning shown before a
// destructive operation is ticked (empty for the others) and, for a row that
// cannot be chosen, the line under it that says why.
struct OperationListRow
{
    wxCheckBox* checkBox = nullptr;
    wxString warning;
    wxStaticText* reasonLine = nullptr;
    wxString reason;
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
    // A row that is not enabled is drawn faded; its reason, when given,
    // shows under it and as the row's tool tip.
    void addOperation(const wxString& label, bool ticked, bool enabled, const wxString& warning,
                      const wxString& reason = wxString());
    // Throws std::out_of_range for a row that was never added.
    bool isOperationChecked(size_t row) const;

    size_t rowCount() const { return rows.size(); }
    wxCheckBox* rowCheckBox(size_t row) const { return rows.at(row).checkBox; }
    // Null for a row that can be chosen or was given no reason.
    wxStaticText* rowReasonLine(size_t row) const { return rows.at(row).reasonLine; }
    wxStaticText* header() const { return headerLabel; }
    wxStaticText* footer() const { return footerLabel; }
    wxPanel* outerPanel() const { return pagePanel; }

    wxIcon GetIconResource(const wxString& name);

private:
    void OnCheckboxoperationClick(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnRowFocus(wxChildFocusEvent& event);
    // The reason lines wrap to the list's width, under their labels.
    void wrapReasons();

    wxPanel* pagePanel;
    wxStaticText* headerLabel;
    wxScrolledWindow* rowPanel;
    wxBoxSizer* rowSizer;
    wxStaticText* footerLabel;
    wxString footerText;
    std::vector<OperationListRow> rows;
};
