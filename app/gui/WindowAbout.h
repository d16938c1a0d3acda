#pragma once

#include "framework/WXPushButtonController.h"

#include <wx/dialog.h>
#include <wx/intl.h>

class wxBitmapButton;
class wxHtmlWindow;
class wxIdleEvent;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;

// The about box: the OEM branding, the program's lines of text, the licence
// page from the OEM data and the web and mail addresses, which open in the
// desktop's handlers when clicked. Its looks and texts are loaded once, when
// it is made.
class WindowAbout : public wxDialog
{
    wxDECLARE_DYNAMIC_CLASS(WindowAbout);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID dialogId = 11100;
    static constexpr wxWindowID textPanelId = 11101;
    static constexpr wxWindowID closeButtonId = 11103;

    WindowAbout();
    WindowAbout(wxWindow* parent, wxWindowID id = dialogId, const wxString& caption = wxGetTranslation("WindowAbout"),
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(450, 420),
                long style = wxCAPTION | wxTAB_TRAVERSAL);
    ~WindowAbout() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void Init();
    void CreateControls();
    void applyOEMAndTexts();

    void OnIdle(wxIdleEvent& event);
    void OnButtoncloseClick(wxCommandEvent& event);
    void OnLabelClick(wxMouseEvent& event);
    void OnLabelMouseEnter(wxMouseEvent& event);
    void OnLabelMouseLeave(wxMouseEvent& event);

    wxStaticText* webLabel() const { return FWebLabel; }
    wxStaticText* emailLabel() const { return FEmailLabel; }
    wxStaticText* buildLabel() const { return FBuildLabel; }
    wxStaticText* companyLabel() const { return FCompanyLabel; }
    wxStaticText* addressLabel() const { return FAddressLabel; }
    wxPanel* textPanel() const { return FTextPanel; }
    // Null until the first idle event.
    wxHtmlWindow* htmlView() const { return FHtmlView; }

    wxIcon GetIconResource(const wxString& name);

private:
    void bindLinkEvents(wxStaticText* label, wxPanel* panel);

    wxStaticBitmap* FIconBitmap;
    wxStaticText* FHeaderLabel;
    wxStaticText* FTitleLabel;
    wxStaticText* FBuildLabel;
    wxStaticText* FCompanyLabel;
    wxStaticText* FAddressLabel;
    wxStaticText* FWebLabel;
    wxStaticText* FEmailLabel;
    // The windows that catch the pointer for the web and mail lines.
    wxPanel* FLinkPanels[2];
    wxPanel* FTextPanel;
    wxStaticBitmap* FLogoBitmap;
    wxBitmapButton* FCloseButton;
    wxStaticText* FCloseLabel;
    wxHtmlWindow* FHtmlView;
    WXUtils::WXPushButtonController FCloseButtonController;
};
