/*
 * Runs a modal dialog that walks through the pages a WizardController makes. run() attaches the
 * button styles, fills in the texts and enters the modal loop. A click on Previous or Next moves
 * the controller's index and sets pageChangePending; the next idle event then swaps the page
 * window. Idle handling also keeps the Next button's state and its Next or Finish look in step
 * with the controller. When the loop ends, the page is dropped first, then the operations are
 * committed or discarded.
 */
#include "app/wizard/KIVWizard.h"

#include "app/KIVController.h"
#include "app/wizard/KIVWizardPage.h"
#include "app/wizard/WizardController.h"
#include "core/Log.h"
#include "framework/CaptionedButton.h"
#include "framework/GUIController.h"
#include "framework/OEMLookup.h"
#include "framework/ProgramIcon.h"
#include "framework/WXBitmap.h"
#include "oem/Group.h"

#include <wx/bmpbuttn.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace
{

wxPanel* plainPanel(wxWindow* parent, wxWindowID id)
{
    return new wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
}

// One of the three buttons: a panel holding the bitmap button over its caption.
wxPanel* buttonColumn(wxWindow* parent, wxWindowID panelId, wxWindowID buttonId, const wxString& placeholder,
                      wxBitmapButton*& button, wxStaticText*& label)
{
    const WXUtils::CaptionedButton made =
        WXUtils::makeCaptionedButton(parent, panelId, buttonId, placeholder, WXUtils::cfOwnWidth);
    button = made.button;
    label = made.caption;
    return made.panel;
}

} // namespace

// The wx class factory uses the default constructor, which runs only Init and so makes no windows.
wxIMPLEMENT_DYNAMIC_CLASS(KIVWizard, wxDialog);

wxBEGIN_EVENT_TABLE(KIVWizard, wxDialog)
    EVT_SIZE(KIVWizard::OnSize)
    EVT_IDLE(KIVWizard::OnIdle)
    EVT_BUTTON(KIVWizard::previousButtonId, KIVWizard::OnButtonprevClick)
    EVT_BUTTON(KIVWizard::nextButtonId, KIVWizard::OnButtonnextClick)
    EVT_BUTTON(KIVWizard::cancelButtonId, KIVWizard::OnButtoncancelClick)
wxEND_EVENT_TABLE()

KIVWizard::KIVWizard()
{
    Init();
}

KIVWizard::KIVWizard(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                     const wxSize& size, long style)
{
    // Init has to come first: after Create it would null the pointers CreateControls has just
    // stored.
    Init();
    Create(parent, id, title, position, size, style);
}

KIVWizard::~KIVWizard()
{
    // The button controllers let go of their buttons before the windows go.
    nextButtonController.attach(nullptr);
    previousButtonController.attach(nullptr);
    cancelButtonController.attach(nullptr);
}

bool KIVWizard::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                       const wxSize& size, long style)
{
    // Keeps command events, such as the clicks the handlers skip, from travelling on to the parent
    // window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, title, position, size, style, "dialog"))
        return false;
    // Not reached when the base dialog fails, so mainPanel stays null and the OEM and translation
    // handlers return early.
    CreateControls();
    Centre(wxBOTH);
    return true;
}

void KIVWizard::Init()
{
    mainPanel = nullptr;
    contentPanel = nullptr;
    logo = nullptr;
    pageHolder = nullptr;
    pageSizer = nullptr;
    buttonBar = nullptr;
    previousPanel = nullptr;
    previousButton = nullptr;
    previousLabel = nullptr;
    nextPanel = nullptr;
    nextButton = nullptr;
    nextLabel = nullptr;
    cancelPanel = nullptr;
    cancelButton = nullptr;
    cancelLabel = nullptr;
    controller = nullptr;
    page = nullptr;
    // No page yet; the first showCurrentPage replaces this with the controller's index.
    pageIndex = -1;
    lastPageShown = false;
    pageChangePending = false;
}

// Nests the windows so that the content area, holding logo and page, takes all spare height while
// the button bar keeps its own.
void KIVWizard::CreateControls()
{
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(dialogSizer);

    mainPanel = plainPanel(this, mainPanelId);
    dialogSizer->Add(mainPanel, 1, wxEXPAND, 5);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    mainPanel->SetSizer(mainSizer);

    contentPanel = plainPanel(mainPanel, contentPanelId);
    mainSizer->Add(contentPanel, 1, wxEXPAND, 5);
    auto* contentSizer = new wxBoxSizer(wxHORIZONTAL);
    contentPanel->SetSizer(contentSizer);
    logo = new wxStaticBitmap(contentPanel, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
                              "staticBitmap");
    contentSizer->Add(logo, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pageHolder = plainPanel(contentPanel, pageHolderId);
    pageHolder->SetBackgroundColour(wxColour(247, 147, 98));
    contentSizer->Add(pageHolder, 1, wxEXPAND, 0);
    // Holds at most one item, the current page, which showCurrentPage adds and dropPage detaches.
    pageSizer = new wxBoxSizer(wxVERTICAL);
    pageHolder->SetSizer(pageSizer);

    buttonBar = plainPanel(mainPanel, buttonBarId);
    mainSizer->Add(buttonBar, 0, wxEXPAND, 5);
    auto* barSizer = new wxBoxSizer(wxHORIZONTAL);
    buttonBar->SetSizer(barSizer);
    // The spacer is the bar's only stretching item, so it pushes the three buttons to the right.
    barSizer->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    previousPanel = buttonColumn(buttonBar, previousPanelId, previousButtonId, wxGetTranslation("prev"),
                                 previousButton, previousLabel);
    barSizer->Add(previousPanel, 0, wxALIGN_CENTER_VERTICAL, 5);
    nextPanel = buttonColumn(buttonBar, nextPanelId, nextButtonId, wxGetTranslation("next"), nextButton, nextLabel);
    barSizer->Add(nextPanel, 0, wxALIGN_CENTER_VERTICAL, 5);
    cancelPanel = buttonColumn(buttonBar, cancelPanelId, cancelButtonId, wxGetTranslation("cancel"), cancelButton,
                               cancelLabel);
    barSizer->Add(cancelPanel, 0, wxALIGN_CENTER_VERTICAL, 5);

    // wx turns Escape into a click only on a button with a standard id,
    // which the wizard's are not: Escape acts as the close box, which ends
    // the dialog with wxID_CANCEL.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            Close();
        else
            event.Skip();
    });

    const wxIcon& icon = WXUtils::programIcon();
    if (icon.IsOk())
        SetIcon(icon);
}

// The controller must not be null. Its pointer is kept after the run and read by the idle, OEM and
// translation handlers, so it has to stay valid as long as those can be called.
void KIVWizard::run(WizardController* wizardController)
{
    controller = wizardController;
    controller->reset();
    // onTranslationChanged below loads the button styles through these three controllers, so they
    // get their buttons first.
    nextButtonController.attach(nextButton);
    previousButtonController.attach(previousButton);
    cancelButtonController.attach(cancelButton);
    onTranslationChanged();
    // The first page is made like the later ones, by an idle event, here the first one inside the
    // modal loop.
    pageChangePending = true;
    const int result = ShowModal();
    // The page leaves while the operations are still the wizard's: commit queues them and discard
    // deletes them.
    dropPage();
    // Only Finish ends the loop with wxOK. The Cancel button's wxCANCEL and the close box's
    // wxID_CANCEL are different values, but both discard.
    if (result == wxOK)
        controller->commit();
    else
        controller->discard();
}

// Does nothing without a page, so it serves the first page change as well as the end of the run.
void KIVWizard::dropPage()
{
    if (page == nullptr)
        return;
    // On a page change the controller already stands at the new index; pageIndex still names the
    // page that leaves.
    controller->leavePage(pageIndex);
    // Detach only takes the page out of the layout; the delete destroys the window.
    pageSizer->Detach(page);
    delete page;
    page = nullptr;
}

// Replaces the page window by the one for the controller's current index. The holder is frozen
// meanwhile, so the half-done swap is not painted.
void KIVWizard::showCurrentPage()
{
    pageChangePending = false;
    pageHolder->Freeze();
    dropPage();
    pageIndex = controller->getPageIndex();
    page = controller->createPage(pageIndex, pageHolder);
    // Without a page the area stays empty and the handlers ignore Previous and Next, which leaves
    // only cancelling.
    if (page != nullptr)
    {
        controller->enterPage(pageIndex);
        pageSizer->Add(page, 1, wxEXPAND, 0);
        // Adding to the sizer lays nothing out by itself, so the page takes the holder's size here
        // and again in OnSize.
        page->SetSize(pageHolder->GetClientSize());
        page->Show();
    }
    pageHolder->Thaw();
    previousButton->Enable(!controller->isFirstPage());
    SetTitle(controller->getTitle());
}

// Brings the window up to date with the controller. The page change comes first, so that the
// questions after it concern the page now shown.
void KIVWizard::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    // Idle events can arrive before run() has set the controller.
    if (controller == nullptr)
        return;
    if (pageChangePending)
        showCurrentPage();
    const bool last = controller->isLastPage();
    // Style and caption are loaded again only when the answer flips, not at each idle.
    if (last != lastPageShown)
    {
        lastPageShown = last;
        updateNextButton();
    }
    // Asked at each idle, so a setting changed on the page reaches the button without the page
    // having to report it.
    const bool advance = controller->canAdvance();
    if (nextButton->IsEnabled() != advance)
        nextButton->Enable(advance);
}

void KIVWizard::loadButtonStyle(WXUtils::WXPushButtonController& buttonController, const std::string& groupPath)
{
    // A missing group leaves a plain button over its caption.
    const OEM::Group* group = WXUtils::optionalOEMGroup(groupPath);
    if (group == nullptr)
    {
        LOG_GLOBAL(Log::levError, "KIVWizard::loadButtonStyle")
            << "OEM group " << groupPath << " missing: the button stays plain";
        return;
    }
    buttonController.loadStyle(*group);
}

// Reads lastPageShown, so a caller that changes the flag must do so before the call.
void KIVWizard::updateNextButton()
{
    loadButtonStyle(nextButtonController,
                    lastPageShown ? "UI/Graphics/Wizard/ButtonFinish" : "UI/Graphics/Wizard/ButtonNext");
    nextLabel->SetLabelText(Application::translatedText(lastPageShown ? "Wizard.ButtonFinish" : "Wizard.ButtonNext"));
    // Next and Finish may differ in width, so the column is laid out again.
    nextPanel->Layout();
}

void KIVWizard::OnButtonnextClick(wxCommandEvent& event)
{
    event.Skip();
    // The button's state is that of the last idle: a click from the keyboard
    // or just after a page change must not act on a page that cannot go on.
    if (controller == nullptr || page == nullptr || pageChangePending || !controller->canAdvance())
        return;
    // Only the index moves here; the old page window lives on until idle, after the click has been
    // handled.
    if (!controller->isLastPage())
    {
        controller->nextPage();
        pageChangePending = true;
        return;
    }
    // An empty text means that the operations may be queued. A refusal keeps the dialog open on
    // the last page for the user to correct.
    const wxString refusal = controller->validateOperations();
    if (!refusal.empty())
    {
        app().showMessage(refusal, Application::translatedText("Wizard.CheckFailedTitle"), wxOK, this);
        return;
    }
    EndModal(wxOK);
}

void KIVWizard::OnButtonprevClick(wxCommandEvent& event)
{
    event.Skip();
    // While a change is pending a second click is ignored; otherwise two quick clicks would go
    // back two pages.
    if (controller == nullptr || page == nullptr || pageChangePending || controller->isFirstPage())
        return;
    controller->previousPage();
    pageChangePending = true;
}

void KIVWizard::OnButtoncancelClick(wxCommandEvent& event)
{
    event.Skip();
    EndModal(wxCANCEL);
}

void KIVWizard::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // Size events also come while no page exists, during creation for one.
    if (page != nullptr)
        page->SetSize(pageHolder->GetClientSize());
}

// Loads styles, logo and colours again from the OEM data; onTranslationChanged calls it too, which
// is how run() gets the first look.
void KIVWizard::onOEMLoaded()
{
    // A wizard made by the class factory has no windows yet.
    if (mainPanel == nullptr)
        return;
    updateNextButton();
    loadButtonStyle(previousButtonController, "UI/Graphics/Wizard/ButtonPrevious");
    loadButtonStyle(cancelButtonController, "UI/Graphics/Wizard/ButtonCancel");
    if (controller != nullptr)
    {
        // The logo depends on the task family: a controller named WizardRepair would take
        // UI/Graphics/WizardRepair/Logo.
        const std::string logoPath = "UI/Graphics/" + controller->getName() + "/Logo";
        if (const OEMValue* value = WXUtils::optionalOEMValue(logoPath))
            logo->SetBitmap(WXUtils::bitmapFromOEMValue(*value));
        else
            LOG_GLOBAL(Log::levError, "KIVWizard::onOEMLoaded") << "OEM value " << logoPath << " missing: no logo";
    }
    Application::applyNamedStyle(mainPanel, "Wizard");
    Application::applyNamedStyle(pageHolder, "Wizard");
    for (wxWindow* panel : {static_cast<wxWindow*>(buttonBar), static_cast<wxWindow*>(nextPanel),
                            static_cast<wxWindow*>(previousPanel), static_cast<wxWindow*>(cancelPanel)})
        Application::applyNamedStyle(panel, "WizardButtons");
}

// Applies the styles before the captions; the closing Layout then measures the final texts.
void KIVWizard::onTranslationChanged()
{
    if (mainPanel == nullptr)
        return;
    onOEMLoaded();
    nextLabel->SetLabelText(Application::translatedText(lastPageShown ? "Wizard.ButtonFinish" : "Wizard.ButtonNext"));
    previousLabel->SetLabelText(Application::translatedText("Wizard.ButtonPrevious"));
    cancelLabel->SetLabelText(Application::translatedText("Wizard.ButtonCancel"));
    if (controller != nullptr)
        SetTitle(controller->getTitle());
    Layout();
}

wxIcon KIVWizard::GetIconResource(const wxString&)
{
    return wxNullIcon;
}
