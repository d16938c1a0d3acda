/*
 * Saves the report to a file the user picks, and prints it. Saving puts the pictures into a folder
 * beside the file and links them through FImageLinkPrefix, which is set only while that document
 * is built. Printing builds the document with bare picture names and hands over the application
 * data folder as the base they are resolved against. Both take the selection from the grid, and
 * saveReport shows its own error message when the file cannot be written.
 */
#include "app/gui/KIVReport.h"

#include "app/KIVController.h"
#include "app/gui/ReportPrinting.h"
#include "config/ConfigNode.h"
#include "config/ConfigValue.h"
#include "core/AtomicFile.h"
#include "core/ErrnoText.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/TextConversion.h"
#include "platform/OwnerHandOver.h"
#include "translation/VariableSet.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/msgdlg.h>
#include <wx/print.h>

#include <cctype>
#include <cerrno>

namespace
{

constexpr const char* reportFileSetting = "ReportFileName";

wxString text(const std::string& id, const Translation::VariableSet* variables = nullptr)
{
    return wxString(app().translate(id, variables));
}

// Does nothing when there is no configuration or the value cannot be had; the save itself goes on.
void rememberReportFile(const std::string& path)
{
    if (Configuration::ConfigNode* settings = app().configuration())
        if (Configuration::ConfigValue* value = settings->getOrCreateValue(reportFileSetting))
            value->setString(path);
}

} // namespace

void KIVReport::OnButtonsaveClick(wxCommandEvent& event)
{
    event.StopPropagation();
    std::string folder;
    // Suggested while no earlier path is stored; the folder then stays empty and the chooser picks
    // its own start.
    std::string name = "index.html";
    if (app().hasConfigString(reportFileSetting))
    {
        std::string saved = app().getConfigString(reportFileSetting, "");
        Files::normalizeSeparators(saved);
        folder = Files::dirName(saved);
        name = Files::fileName(saved);
    }
    // GTK's chooser matches patterns case-sensitively: both cases listed.
    const wxString filter = text("WindowReport.FileFilterHTML") + "(*.html)|*.html;*.HTML|" +
                            text("WindowReport.FileFilterAll") + "(*.*)|*.*";
    const wxString chosen = wxFileSelector(text("WindowReport.SaveDialogMessage"), wxString::FromUTF8(folder),
                                           wxString::FromUTF8(name), wxEmptyString, filter, wxFD_SAVE, this);
    if (chosen.empty())
        return;
    const std::string path = chosen.utf8_string();
    // Stored before the overwrite question, so the path is suggested next time even if the user
    // answers No or the write fails.
    rememberReportFile(path);
    // wxFD_SAVE is given without wxFD_OVERWRITE_PROMPT, so the question is asked here, with the
    // translated text and No as the default.
    if (Files::isFile(path))
    {
        Translation::VariableSet variables;
        variables.set("Filename", path);
        const int answer = app().showMessage(text("ReportWindow.OverwriteWarningMessage", &variables),
                                                              text("ReportWindow.OverwriteWarningTitle", &variables),
                                                              wxYES_NO | wxNO_DEFAULT, this);
        if (answer != wxYES)
            return;
    }
    saveReport(path);
}

std::string KIVReport::imageFolderOf(const std::string& path)
{
    std::string name = Files::fileName(path);
    // Only the last extension goes, and a dot at the very start stays: "report.v2.html" gives
    // "report.v2_files", while ".html" gives ".html_files".
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    const std::string folder = Files::dirName(path);
    return (folder.empty() ? std::string() : folder + "/") + name + "_files";
}

// Takes the folder name from imageFolderOf, so the links and the place where the pictures are
// written cannot drift apart. "my report.html" gives "my%20report_files/", the blank being byte
// 0x20.
std::string KIVReport::imageLinkOf(const std::string& path)
{
    // Percent-encoded byte by byte: blanks, "#", "%", quotes and any other
    // byte of the user's name stay a relative path, in the attribute too.
    static const char hex[] = "0123456789ABCDEF";
    std::string link;
    for (const char c : Files::fileName(imageFolderOf(path)))
    {
        // Unsigned, because a negative char is not a valid argument for isalnum and would give an
        // index outside the hex table.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~')
            link += c;
        else
            link += {'%', hex[byte >> 4], hex[byte & 15]};
    }
    return link + "/";
}

bool KIVReport::saveReport(const std::string& path)
{
    // Has to be set before the build, since buildEntry puts it in front of each picture name, and
    // cleared after it, since preview and printing need bare names.
    FImageLinkPrefix = imageLinkOf(path);
    const std::wstring document = buildReportHTML(Utils::toWide(imageFolderOf(path)));
    FImageLinkPrefix.clear();
    const std::string& home = app().userHomePath();
    // Replaced whole or not at all: a failed write keeps the old report.
    if (Files::writeFileAtomically(path, Utils::toUtf8(document), 0644, Platform::handOverOwner(path, home)))
        return true;
    // Copied at once: later calls, logging and translation among them, may change errno.
    const int error = errno;
    const std::string reason = Utils::errnoMessage(error);
    LOG_GLOBAL(Log::levError, "KIVReport::OnButtonsaveClick")
        << "cannot save the report " << path << ": " << Utils::errnoText(error);
    Translation::VariableSet variables;
    variables.set("Filename", path);
    variables.set("Error", reason);
    app().showMessage(text("WindowReport.SaveErrorMessage", &variables),
                                       text("WindowReport.SaveErrorTitle", &variables), wxOK | wxICON_ERROR, this);
    return false;
}

void KIVReport::OnButtonprintClick(wxCommandEvent& event)
{
    event.StopPropagation();
    ReportPrinting printing(text("WindowReport.PrintJobName"), this);
    // A print target set on the window goes first; without one the dialog choice is used.
    static const DialogPrintTarget dialogChoice;
    (FPrintTarget ? *FPrintTarget : dialogChoice).prepare(printing);
    const std::string folder = app().appUserDataPath();
    // The pictures are exported to the same folder that becomes the base below; with another one
    // the bare names would not be found.
    const std::wstring document = buildReportHTML(Utils::toWide(folder));
    // The base as a URL the file system made: "#", "%" or blanks in the
    // folder would break a joined one.
    wxString base = wxFileSystem::FileNameToURL(wxFileName::DirName(wxString::FromUTF8(folder)));
    // Without the closing slash a relative name would replace the folder's last part instead of
    // going below it.
    if (!base.EndsWith("/"))
        base += "/";
    // A cancelled print job also returns false; only a real printer error is logged.
    if (!printing.printReport(wxString(document), base) && wxPrinter::GetLastError() == wxPRINTER_ERROR)
        LOG_GLOBAL(Log::levError, "KIVReport::OnButtonprintClick") << "printing the report failed";
}
