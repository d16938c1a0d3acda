/*
 * Runs ImageMagick's import as a shell command to put a piece of the root window into a temporary
 * PNG, and reads colours back from it.
 */
#include "tests/support/gui/Screenshot.h"

#include "tests/support/TestPaths.h"

#include <wx/log.h>
#include <wx/window.h>

#include <cstdlib>
#include <string>

namespace TestSupport
{

bool canTakeScreenshots()
{
    return std::system("command -v import >/dev/null 2>&1") == 0;
}

wxImage screenshot(const wxRect& screenRect)
{
    TempDir dir;
    const std::string file = dir.file("shot.png");
    const std::string command = "import -window root -crop " + std::to_string(screenRect.width) + "x" +
                                std::to_string(screenRect.height) + "+" + std::to_string(screenRect.x) + "+" +
                                std::to_string(screenRect.y) + " +repage png:" + file + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return wxImage();
    // Mutes wx's log while the file loads, so a bad PNG shows up only as an invalid image.
    wxLogNull quiet;
    wxImage image;
    image.LoadFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG);
    return image;
}

wxColour shownBackground(const wxWindow* field)
{
    const wxRect rect = field->GetScreenRect();
    // GetRight() is the last column inside: for x 100 and width 200 it is 299, the shot covers
    // columns 287 to 289, and the middle pixel read below is column 288.
    const wxImage shot = screenshot(wxRect(rect.GetRight() - 12, rect.y + rect.height / 2 - 1, 3, 3));
    return shot.IsOk() ? wxColour(shot.GetRed(1, 1), shot.GetGreen(1, 1), shot.GetBlue(1, 1)) : wxNullColour;
}

int colourDistance(const wxColour& a, const wxColour& b)
{
    return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) + std::abs(a.Blue() - b.Blue());
}

} // namespace TestSupport
