#pragma once

#include <wx/dialog.h>

#include <map>

class wxBoxSizer;
class wxPanel;
class wxStaticText;

// The program's own message box: the message, a caption and the Yes, No, OK
// and Cancel buttons chosen by the wx flag bits, styled from the OEM data.
// The answer is the flag of the pressed button.
class MessageWindow : public wxDialog
{
    wxDECLARE_DYNAMIC_CLASS(MessageWindow);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID messagePanelId = 12501;
    static constexpr wxWindowID buttonPanelId = 12502;
    static constexpr wxWindowID firstButtonId = 30000;
    // Wider text is wrapped at word boundaries.
    static constexpr int wrapWidth = 600;

    MessageWindow();
    MessageWindow(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                  const wxSize& size, long style);
    ~MessageWindow() override = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                const wxSize& size, long style);
    void Init();
    void CreateControls();

    int showModal(const wxString& message, const wxString& caption, int flags);

    wxStaticText* messageText() const { return FMessageText; }
    wxPanel* buttonPanel() const { return FButtonPanel; }

    wxIcon GetIconResource(const wxString& name);

private:
    void OnWindowCreate(wxWindowCreateEvent& event);
    void OnButtonClick(wxCommandEvent& event);
    void fitMessage(const wxString& message);

    std::map<int, int> FButtonFlags;
    wxStaticText* FMessageText = nullptr;
    wxBoxSizer* FButtonSizer = nullptr;
    wxPanel* FMessagePanel = nullptr;
    wxPanel* FButtonPanel = nullptr;
};
