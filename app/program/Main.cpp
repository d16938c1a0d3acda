// The program's entry: wxWidgets' application factory without its own main,
// so that the process can refuse to start without a display and keep its exit
// codes to 0 and 1.

#include "app/gui/KIVApp.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(KIVApp);

namespace
{

bool hasDisplayVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    if (!hasDisplayVariable("DISPLAY") && !hasDisplayVariable("WAYLAND_DISPLAY"))
    {
        std::fputs("kivapx: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n", stderr);
        return 1;
    }
    const int result = wxEntry(argc, argv);
    if (result < 0 || result > 255)
    {
        // wxEntry answers -1 when the toolkit cannot start, which the shell
        // would see as 255.
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "kivapx: cannot open the display %s\n",
                     display != nullptr && display[0] != '\0' ? display : std::getenv("WAYLAND_DISPLAY"));
        return 1;
    }
    return result;
}
