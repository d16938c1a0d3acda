#include "app/wizard/KIVWizardPageFormat.h"

#include "app/KIVController.h"
#include "app/Operation/OperationFormat.h"
#include "app/wizard/WizardPageFrame.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>

wxIMPLEMENT_DYNAMIC_CLASS(KIVWizardPageFormat, KIVWizardPage);

wxBEGIN_EVENT_TABLE(KIVWizardPageFormat, KIVWizardPage)
    EVT_CHOICE(KIVWizardPageFormat::fileSystemChoiceId, KIVWizardPageFormat::OnChoicefilesystemSelected)
    EVT_CHECKBOX(KIVWizardPageFormat::quickFormatCheckBoxId, KIVWizardPageFormat::OnCheckboxquickformatClick)
wxEND_EVENT_TABLE()

KIVWizardPageFormat::KIVWizardPageFormat()
{
    Init();
}

KIVWizardPageFormat::KIVWizardPageFormat(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                         const wxSize& size, long style)
{
    Init();
    Create(parent, id, position, size, style);
}

bool KIVWizardPageFormat::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                 long style)
{
    KIVWizardPage::Create(parent, id, position, size, style);
    CreateControls();
    Wizard::styleFrame(pagePanel, rowPanel);
    return true;
}

void KIVWizardPageFormat::Init()
{
    pagePanel = nullptr;
    headerLabel = nullptr;
    rowPanel = nullptr;
    fileSystemLabel = nullptr;
    fileSystemChoice = nullptr;
    quickFormatLabel = nullptr;
    quickFormatCheckBox = nullptr;
    footerLabel = nullptr;
    device = nullptr;
    operation = nullptr;
}

void KIVWizardPageFormat::CreateControls()
{
    const Wizard::PageFrame frame = Wizard::buildPageFrame(this, pagePanelId, rowPanelId,
                                                           wxGetTranslation("LabelHeader"),
                                                           wxGetTranslation("LabelFooter"));
    pagePanel = frame.pagePanel;
    headerLabel = frame.headerLabel;
    rowPanel = frame.rowPanel;
    footerLabel = frame.footerLabel;

    wxBoxSizer* choiceRow = Wizard::addPageRow(frame);
    fileSystemLabel = Wizard::addRowLabel(frame, choiceRow, wxGetTranslation("LabelFileSystemPrefix"), true);
    fileSystemChoice = new wxChoice(rowPanel, fileSystemChoiceId, wxDefaultPosition, wxSize(100, -1));
    choiceRow->Add(fileSystemChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    wxBoxSizer* quickRow = Wizard::addPageRow(frame);
    quickFormatLabel = Wizard::addRowLabel(frame, quickRow, wxGetTranslation("LabelQuickFormatPrefix"), true);
    quickFormatCheckBox = new wxCheckBox(rowPanel, quickFormatCheckBoxId, wxEmptyString, wxDefaultPosition,
                                         wxSize(100, -1), 0);
    quickFormatCheckBox->SetValue(false);
    quickRow->Add(quickFormatCheckBox, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    pagePanel->Bind(wxEVT_SIZE, &KIVWizardPageFormat::OnSize, this, pagePanelId);

    // In FormatFileSystem order: the item index is the value stored.
    for (const int32_t fileSystem : {Operations::ffsFAT, Operations::ffsNTFS})
        fileSystemChoice->Append(
            Wizard::translatedText((std::string("FileSystem.") + Operations::fileSystemName(fileSystem)).c_str()));
}

void KIVWizardPageFormat::setOperation(Operations::OperationFormat* op)
{
    operation = op;
    device = applicationController ? applicationController->findDevice(op->getDeviceIdentifier()) : nullptr;
    Wizard::selectIndex(*fileSystemChoice, op->fileSystem);
    quickFormatCheckBox->SetValue(op->quickFormat);
    updateTexts();
}

void KIVWizardPageFormat::updateTexts()
{
    Wizard::refreshPageTexts(device, operation, headerLabel, footerLabel, pagePanel,
                             {{fileSystemLabel, "OperationPage.LabelFileSystemPrefix"},
                              {quickFormatLabel, "OperationPage.LabelQuickFormatPrefix"}});
}

void KIVWizardPageFormat::OnChoicefilesystemSelected(wxCommandEvent&)
{
    if (operation == nullptr || fileSystemChoice->GetSelection() == wxNOT_FOUND)
        return;
    operation->fileSystem = static_cast<Operations::FormatFileSystem>(fileSystemChoice->GetSelection());
    updateTexts();
}

void KIVWizardPageFormat::OnCheckboxquickformatClick(wxCommandEvent&)
{
    if (operation == nullptr)
        return;
    operation->quickFormat = quickFormatCheckBox->GetValue();
    updateTexts();
}

void KIVWizardPageFormat::OnSize(wxSizeEvent& event)
{
    event.Skip();
    updateTexts();
}

wxBitmap KIVWizardPageFormat::GetBitmapResource(const wxString&)
{
    return wxNullBitmap;
}

wxIcon KIVWizardPageFormat::GetIconResource(const wxString&)
{
    return wxNullIcon;
}
