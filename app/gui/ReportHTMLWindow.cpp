/*
 * Decides for a URL the HTML view is about to open whether it stands or is redirected into the
 * user-data folder, which happens to bare picture names only.
 */
#include "app/gui/ReportHTMLWindow.h"

#include "app/KIVController.h"

#include <wx/filename.h>
#include <wx/filesys.h>

namespace
{

// A URL built by the file system, not by joining strings: a folder with "#",
// "%" or blanks must be escaped.
wxString userDataURL(const wxString& name)
{
    const wxString folder = wxString::FromUTF8(app().appUserDataPath());
    return wxFileSystem::FileNameToURL(wxFileName(folder, name));
}

} // namespace

ReportHTMLWindow::ReportHTMLWindow(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                   long style, const wxString& name)
    : wxHtmlWindow(parent, id, position, size, style, name)
{
}

ReportHTMLWindow::~ReportHTMLWindow() = default;

wxHtmlOpeningStatus ReportHTMLWindow::OnOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const
{
    if (type != wxHTML_URL_IMAGE)
        return wxHTML_OPEN;
    if (url.StartsWith("file:") && !url.Contains("/"))
    {
        *redirect = userDataURL(url.Mid(5));
        return wxHTML_REDIRECT;
    }
    // wx asks again about a redirected URL: its slash ends that here, instead of redirecting it
    // once more.
    if (url.find_first_of(":/\\") != wxString::npos)
        return wxHTML_OPEN;
    *redirect = userDataURL(url);
    return wxHTML_REDIRECT;
}
