/*
 * Loads a PNG from a resource folder as a wxIcon and keeps the running controller's icon in a
 * function-local static.
 */
#include "framework/ProgramIcon.h"

#include "framework/Controller.h"

#include <wx/image.h>
#include <wx/log.h>

#include <sys/stat.h>

namespace WXUtils
{

wxIcon loadProgramIcon(const std::string& resourceFolder)
{
    const std::string path = resourceFolder + "/kivapx.png";
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return wxNullIcon;
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG) || !image.IsOk())
        return wxNullIcon;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

const wxIcon& programIcon()
{
    // Initialised once, so the controller must exist before the first call; otherwise the null
    // icon is kept for the rest of the run.
    static const wxIcon icon = Application::Controller::instance
                                   ? loadProgramIcon(Application::Controller::instance->applicationResourcePath())
                                   : wxNullIcon;
    return icon;
}

} // namespace WXUtils
