/*
 * Lets the user choose the image file of a backup or a restore; one page serves both, told apart
 * by the operation's kind. setOperation shows the file the operation holds and styles the Browse
 * button. Browsing runs the file chooser, then for a backup the extension and overwrite steps,
 * then the check against the device. Only a path that passes them all reaches the field, the
 * operation and the remembered folder, so a cancelled or refused choice changes nothing.
 */
#include "app/wizard/KIVWizardPageBackupRestore.h"

#include "app/KIVController.h"
#include "app/Operation/OperationBackupRestore.h"
#include "app/wizard/ImageFileCheck.h"
#include "app/wizard/WizardPageFrame.h"
#include "config/ConfigNode.h"
#include "config/ConfigValue.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "framework/OEMLookup.h"
#include "framework/WXReadOnlyField.h"
#include "oem/Group.h"
#include "translation/VariableSet.h"

#include <wx/bmpbuttn.h>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <system_error>

wxIMPLEMENT_DYNAMIC_CLASS(KIVWizardPageBackupRestore, KIVWizardPage);

wxBEGIN_EVENT_TABLE(KIVWizardPageBackupRestore, KIVWizardPage)
    EVT_BUTTON(KIVWizardPageBackupRestore::browseButtonId, KIVWizardPageBackupRestore::OnButtonbrowseClick)
wxEND_EVENT_TABLE()

KIVWizardPageBackupRestore::KIVWizardPageBackupRestore()
{
    Init();
}

KIVWizardPageBackupRestore::KIVWizardPageBackupRestore(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                                       const wxSize& size, long style)
{
    Init();
    // Reaches the virtual CreateControls from a constructor, so this class's version runs, even if
    // a further derived class overrides it.
    Create(parent, id, position, size, style);
}

// Clears only this page's own fields; those of the frame have their initial values in the base
// class.
void KIVWizardPageBackupRestore::Init()
{
    fileNameLabel = nullptr;
    fileNameText = nullptr;
    browseButton = nullptr;
    operation = nullptr;
}

void KIVWizardPageBackupRestore::CreateControls()
{
    const Wizard::PageFrame frame =
        buildFrame(pagePanelId, rowPanelId, wxGetTranslation("LabelHeader"), wxGetTranslation("LabelFooter"));

    // The field takes the row's spare width, not the label.
    wxBoxSizer* row = Wizard::addPageRow(frame);
    fileNameLabel = Wizard::addRowLabel(frame, row, wxGetTranslation("LabelFilenamePrefix"), false);
    fileNameText = new wxTextCtrl(rowPanel, fileNameTextId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxTE_READONLY);
    row->Add(fileNameText, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    browseButton = new wxBitmapButton(rowPanel, browseButtonId, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                      wxBORDER_NONE);
    row->Add(browseButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

// The operation must not be null. Its pointer is kept and a later browse writes the file name
// through it, so it has to live as long as the page can be clicked.
void KIVWizardPageBackupRestore::setOperation(Operations::OperationBackupRestore* op)
{
    // Stored before showOperation, whose last step, updateTexts, reads it.
    operation = op;
    showOperation(*op, [&] {
        const char* pageName = op->getKind() == Operations::okRepairBackup ? "Backup" : "Restore";
        // A backup gives UI/Graphics/WizardRepair/PageBackup/ButtonBrowse, any other kind the same
        // path with PageRestore.
        const std::string groupPath = std::string("UI/Graphics/WizardRepair/Page") + pageName + "/ButtonBrowse";
        // Without its group the button keeps the toolkit's plain look and
        // still browses.
        if (const OEM::Group* group = WXUtils::optionalOEMGroup(groupPath))
        {
            browseButtonController.attach(browseButton);
            browseButtonController.loadStyle(*group);
        }
        else
        {
            LOG_GLOBAL(Log::levError, "KIVWizardPageBackupRestore::setOperation")
                << "OEM group " << groupPath << " missing: the browse button stays plain";
        }
        fileNameText->SetValue(wxString::FromUTF8(op->fileName));
        // Browse is the only way to name the file; the page's style has
        // coloured the panel behind the field by now.
        WXUtils::showReadOnly(*fileNameText);
    });
}

void KIVWizardPageBackupRestore::updateTexts()
{
    Wizard::refreshPageTexts(device, operation, headerLabel, footerLabel, pagePanel,
                             {{fileNameLabel, "OperationPage.LabelFileNamePrefix"}});
}

void KIVWizardPageBackupRestore::OnButtonbrowseClick(wxCommandEvent&)
{
    // Before setOperation there is nothing to store a file name in.
    if (operation == nullptr)
        return;
    wxString startFolder;
    wxString startName;
    const std::string current = fileNameText->GetValue().utf8_string();
    if (!current.empty())
    {
        // The chooser opens at the present file: /data/disk.img gives the folder /data and the
        // name disk.img. Without a file it opens in the folder remembered from an earlier choice.
        startFolder = wxString::FromUTF8(Wizard::imageFolder(current));
        startName = wxString::FromUTF8(Files::fileName(current));
    }
    else
    {
        startFolder = wxString::FromUTF8(app().getConfigString("ImagePath", ""));
    }
    const bool backup = operation->getKind() == Operations::okRepairBackup;
    const wxString title = Application::translatedText(backup ? "OperationPage.SaveDialogTitle"
                                                         : "OperationPage.OpenDialogTitle");
    const wxString filter = Application::translatedText(backup ? "OperationPage.SaveDialogFilter"
                                                          : "OperationPage.OpenDialogFilter");
    // wxFD_OPEN alone does not demand an existing file; acceptImageFile refuses a missing one.
    const int flags = backup ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN;
    const wxString chosen = wxFileSelector(title, startFolder, startName, "IMG", filter, flags, nullptr);
    // Empty when the user cancels the chooser.
    if (chosen.empty())
        return;
    std::string path = chosen.utf8_string();
    if (backup)
    {
        // Settles the final name before the check, so that the path checked is the very one
        // stored.
        path = backupImagePathConfirmed(path);
        if (path.empty())
            return;
    }
    if (!acceptImageFile(path))
        return;
    fileNameText->SetValue(wxString::FromUTF8(path));
    operation->fileName = path;
    // Comes after the choice is stored: without a settings tree only the next start folder is
    // lost.
    rememberImageFolder(path);
    updateTexts();
}

// Gives the path to save to, or an empty string when the user declines to replace a file. For
// example, /data/disk becomes /data/disk.img, and the question is asked only if that second file
// exists.
std::string KIVWizardPageBackupRestore::backupImagePathConfirmed(const std::string& chosen)
{
    // An existing path was meant as it is: a file the chooser has asked
    // about replacing, or a node or folder the check refuses.
    std::error_code error;
    // symlink_status looks at the link itself, so a link to a missing target counts as existing
    // and keeps its name. The error argument keeps a failing lookup from throwing.
    if (std::filesystem::exists(std::filesystem::symlink_status(chosen, error)))
        return chosen;
    const std::string path = Wizard::backupImagePath(chosen);
    // The chooser asked before replacing the name it was given, not the
    // one with the extension added.
    if (path == chosen || !Files::isFile(path))
        return path;
    Translation::VariableSet variables;
    variables.set("Filename", path);
    const int answer = app().showMessage(
        Application::translatedText("ReportWindow.OverwriteWarningMessage", &variables),
        Application::translatedText("ReportWindow.OverwriteWarningTitle", &variables), wxYES_NO | wxNO_DEFAULT, this);
    // Any answer but Yes gives the empty path, on which the caller stops.
    return answer == wxYES ? path : std::string();
}

bool KIVWizardPageBackupRestore::acceptImageFile(const std::string& path)
{
    // writtenBefore keeps its default of false, so a restore's image must be readable now and,
    // with a known device, match its size exactly: 1000 blocks of 512 bytes need a file of 512000
    // bytes.
    const Wizard::ImageCheckResult result = Wizard::checkImageFile(operation->getKind(), device, path);
    if (result.check == Wizard::icOK)
        return true;
    // The text id is not null here, since icOK, the one result without an id, has returned above.
    LOG_GLOBAL(Log::levWarning, "KIVWizardPageBackupRestore::acceptImageFile")
        << "image file " << path << " refused: " << Wizard::imageCheckTextId(result.check);
    app().showMessage(Wizard::imageCheckMessage(result, device, *operation, path),
                      Application::translatedText("Wizard.CheckFailedTitle"), wxOK, this);
    return false;
}

void KIVWizardPageBackupRestore::rememberImageFolder(const std::string& path)
{
    Configuration::ConfigNode* settings = app().configuration();
    Configuration::ConfigValue* value = settings ? settings->getOrCreateValue("ImagePath") : nullptr;
    if (value == nullptr)
    {
        LOG_GLOBAL(Log::levWarning, "KIVWizardPageBackupRestore::rememberImageFolder")
            << "no settings tree: the image folder " << Wizard::imageFolder(path) << " is not remembered";
        return;
    }
    // For /disk.img this stores "/", so the next chooser starts in the root and not in an empty
    // folder name.
    value->setString(Wizard::imageFolder(path));
}

wxIcon KIVWizardPageBackupRestore::GetIconResource(const wxString&)
{
    return wxNullIcon;
}
