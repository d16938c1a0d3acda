/*
 * Declares a dialog that is at once a wx window and a handler of the application's events. Three
 * fields carry its paging: the click handlers set pageChangePending, OnIdle acts on it, and
 * showCurrentPage replaces page and pageIndex. The controls belong to the wx window tree, and the
 * controller is pointed to but not deleted here.
 */
#pragma once

#include "app/KIVControllerEventHandler.h"
#include "framework/WXPushButtonController.h"

#include <wx/dialog.h>

class WizardController;
class wxBitmapButton;
class wxBoxSizer;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;

// The modal dialog in which the user makes one task family's operations for
// one device: a logo beside the page area, above Previous, Next/Finish and
// Cancel. A WizardController decides which page shows and what the buttons
// do; the dialog only hosts the pages.
class KIVWizard : public wxDialog, public KIVControllerEventHandler
{
    wxDECLARE_DYNAMIC_CLASS(KIVWizard);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID dialogId = 10200;
    static constexpr wxWindowID contentPanelId = 10201;
    static constexpr wxWindowID pageHolderId = 10202;
    static constexpr wxWindowID buttonBarId = 10203;
    static constexpr wxWindowID previousPanelId = 10204;
    static constexpr wxWindowID previousButtonId = 10205;
    static constexpr wxWindowID nextPanelId = 10206;
    static constexpr wxWindowID nextButtonId = 10207;
    static constexpr wxWindowID cancelPanelId = 10208;
    static constexpr wxWindowID cancelButtonId = 10209;
    static constexpr wxWindowID mainPanelId = 10210;

    // Makes no windows: Create must follow before run().
    KIVWizard();
    KIVWizard(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position, const wxSize& size,
              long style);
    ~KIVWizard() override;

    // False when the base dialog cannot be made; no controls exist then.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position, const wxSize& size,
                long style);
    void Init();
    void CreateControls();

    // The whole wizard run, modal; Finish queues the operations, anything
    // else deletes them.
    void run(WizardController* controller);

    void onOEMLoaded() override;
    void onTranslationChanged() override;
    // Only OEM data and translations change what the wizard shows; the events below need no answer
    // from it.
    void onConfigurationLoaded() override {}
    void onMessage(std::string) override {}
    void onKeySequence(std::string) override {}
    void onTimer() override {}
    void onDeviceListChanged() override {}

    // Null until the first idle of a run, after the run, and when the controller makes no page.
    wxWindow* currentPage() const { return page; }
    // Starts at -1 and keeps its last value after the page is dropped, so it does not tell whether
    // a page exists.
    int currentPageIndex() const { return pageIndex; }
    wxPanel* pageArea() const { return pageHolder; }
    wxBitmapButton* previous() const { return previousButton; }
    wxBitmapButton* next() const { return nextButton; }
    wxBitmapButton* cancel() const { return cancelButton; }
    wxStaticText* nextCaption() const { return nextLabel; }
    wxStaticText* previousCaption() const { return previousLabel; }
    wxStaticText* cancelCaption() const { return cancelLabel; }
    wxStaticBitmap* logoBitmap() const { return logo; }
    bool showsFinish() const { return lastPageShown; }

    wxIcon GetIconResource(const wxString& name);

private:
    void OnSize(wxSizeEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnButtonprevClick(wxCommandEvent& event);
    void OnButtonnextClick(wxCommandEvent& event);
    void OnButtoncancelClick(wxCommandEvent& event);

    void showCurrentPage();
    void updateNextButton();
    void dropPage();
    void loadButtonStyle(WXUtils::WXPushButtonController& buttonController, const std::string& groupPath);

    // Null until CreateControls has run, which the OEM and translation handlers use as their test
    // for existing windows.
    wxPanel* mainPanel;
    wxPanel* contentPanel;
    wxStaticBitmap* logo;
    wxPanel* pageHolder;
    wxBoxSizer* pageSizer;
    wxPanel* buttonBar;
    wxPanel* previousPanel;
    wxBitmapButton* previousButton;
    wxStaticText* previousLabel;
    wxPanel* nextPanel;
    wxBitmapButton* nextButton;
    wxStaticText* nextLabel;
    wxPanel* cancelPanel;
    wxBitmapButton* cancelButton;
    wxStaticText* cancelLabel;
    // Tied to the buttons by run(), not by CreateControls, and released in the destructor.
    WXUtils::WXPushButtonController nextButtonController;
    WXUtils::WXPushButtonController previousButtonController;
    WXUtils::WXPushButtonController cancelButtonController;
    // Null until run().
    WizardController* controller;
    // A child of pageHolder, deleted by dropPage.
    wxWindow* page;
    int pageIndex;
    // The controller's isLastPage answer as of the last idle; it picks the Next or Finish look.
    bool lastPageShown;
    // Set by run() and by page moves, cleared by showCurrentPage; Previous and Next are ignored
    // while it is set.
    bool pageChangePending;
};
