/*
 * Lets the user pick the file system and quick format for one format operation. CreateControls
 * fills the choice with fixed items, setOperation loads the operation's values, and the handlers
 * store changes and call updateTexts. Besides the captions, updateTexts renames the FAT item to
 * suit the size of the current device, so the item's text can change while its index keeps its
 * meaning.
 */
#include "app/wizard/KIVWizardPageFormat.h"

#include "app/KIVController.h"
#include "app/Operation/OperationFormat.h"
#include "app/wizard/WizardPageFrame.h"
#include "translation/VariableSet.h"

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

void KIVWizardPageFormat::Init()
{
    fileSystemLabel = nullptr;
    fileSystemChoice = nullptr;
    quickFormatLabel = nullptr;
    quickFormatCheckBox = nullptr;
    operation = nullptr;
}

void KIVWizardPageFormat::CreateControls()
{
    const Wizard::PageFrame frame =
        buildFrame(pagePanelId, rowPanelId, wxGetTranslation("LabelHeader"), wxGetTranslation("LabelFooter"));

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

    // In FormatFileSystem order: the item index is the value stored. The FAT
    // is named by its width once the volume is known.
    Translation::VariableSet unknownSize;
    unknownSize.set("FormatFATVariant", "");
    // Append numbers the items from 0, so FAT becomes item 0 and NTFS item 1. A further file
    // system has to be added at the index equal to its enum value, or the handler's cast would
    // store the wrong one.
    for (const int32_t fileSystem : {Operations::ffsFAT, Operations::ffsNTFS})
        fileSystemChoice->Append(Application::translatedText(
            std::string("FileSystem.") + Operations::fileSystemName(fileSystem), &unknownSize));
}

void KIVWizardPageFormat::setOperation(Operations::OperationFormat* op)
{
    operation = op;
    showOperation(*op, [&] {
        // The enum value serves directly as the item index, the reverse of the cast in the
        // choice's handler.
        Wizard::selectIndex(*fileSystemChoice, op->fileSystem);
        quickFormatCheckBox->SetValue(op->quickFormat);
    });
}

void KIVWizardPageFormat::updateTexts()
{
    if (!Wizard::refreshPageTexts(device, operation, headerLabel, footerLabel, pagePanel,
                                  {{fileSystemLabel, "OperationPage.LabelFileSystemPrefix"},
                                   {quickFormatLabel, "OperationPage.LabelQuickFormatPrefix"}}))
        return;
    // The FAT item names the FAT this volume's size gets.
    Translation::VariableSet variables;
    // Reached only after a successful refresh; device and operation are dereferenced from here on
    // without a check.
    device->exportVariables(variables);
    operation->exportVariables(variables);
    // Comes after both exports, so the name worked out here is the one the translation gets. The
    // block size is widened before multiplying: 512 * 8388608 is 4294967296, one more than 32 bits
    // can hold.
    variables.replace("FormatFATVariant",
                      Operations::fatVariantName(uint64_t{device->getBlockSize()} * device->getBlockCount()));
    const wxString fat = Application::translatedText("FileSystem.FAT", &variables);
    if (fileSystemChoice->GetString(Operations::ffsFAT) == fat)
        return;
    // The selection is saved and put back, so that replacing the item's text cannot change the
    // user's choice. With nothing selected, wxNOT_FOUND goes back in and leaves it that way.
    // SetSelection sends no event, so the handler is not entered again from here.
    const int selected = fileSystemChoice->GetSelection();
    fileSystemChoice->SetString(Operations::ffsFAT, fat);
    fileSystemChoice->SetSelection(selected);
}

void KIVWizardPageFormat::OnChoicefilesystemSelected(wxCommandEvent&)
{
    // wxNOT_FOUND is -1 and matches no item, so it must not reach the cast below.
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

wxIcon KIVWizardPageFormat::GetIconResource(const wxString&)
{
    return wxNullIcon;
}
