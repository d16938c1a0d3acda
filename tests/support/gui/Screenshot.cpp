#include "tests/support/gui/Screenshot.h"

#include "tests/support/TestPaths.h"

#include <wx/log.h>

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
    wxLogNull quiet;
    wxImage image;
    image.LoadFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG);
    return image;
}

} // namespace TestSupport
