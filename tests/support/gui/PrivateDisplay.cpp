#include "tests/support/gui/PrivateDisplay.h"

#include "core/ErrnoText.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport
{

namespace
{

// What the server writes to the descriptor when it is ready: its number and
// a line end.
std::string readDisplayNumber(int fd)
{
    std::string text;
    char c = 0;
    while (text.size() < 16)
    {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 10000) <= 0 || ::read(fd, &c, 1) != 1 || c == '\n')
            break;
        text += c;
    }
    return text;
}

} // namespace

PrivateDisplay::PrivateDisplay()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
    {
        FWhy = "pipe: " + Utils::errnoMessage(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end under a fixed number, without close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* args[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
    const int spawned = ::posix_spawnp(&FServer, "Xvfb", &actions, nullptr, const_cast<char**>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0)
    {
        FServer = -1;
        FWhy = "Xvfb could not start: " + Utils::errnoMessage(spawned);
        ::close(fds[0]);
        return;
    }
    const std::string number = readDisplayNumber(fds[0]);
    ::close(fds[0]);
    if (number.empty())
        FWhy = "Xvfb gave no display number";
    else
        FName = ":" + number;
}

PrivateDisplay::~PrivateDisplay()
{
    if (FConnection)
        XCloseDisplay(FConnection);
    if (FServer > 0)
    {
        ::kill(FServer, SIGTERM);
        int status = 0;
        ::waitpid(FServer, &status, 0);
    }
}

bool PrivateDisplay::announceWorkArea(int x, int y, int width, int height)
{
    if (FName.empty())
        return false;
    if (!FConnection)
        FConnection = XOpenDisplay(FName.c_str());
    if (!FConnection)
    {
        FWhy = "cannot connect to " + FName;
        return false;
    }
    Display* display = FConnection;
    const Window root = DefaultRootWindow(display);
    // The manager's check window names itself, and the root names it.
    Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom checkAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom supportedAtom = XInternAtom(display, "_NET_SUPPORTED", False);
    Atom workAreaAtom = XInternAtom(display, "_NET_WORKAREA", False);
    XChangeProperty(display, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check), 1);
    XChangeProperty(display, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check), 1);
    XChangeProperty(display, root, supportedAtom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&workAreaAtom), 1);
    long area[4] = {x, y, width, height}; // Xlib hands format 32 over as long
    XChangeProperty(display, root, workAreaAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(area), 4);
    XSync(display, False);
    return true;
}

} // namespace TestSupport
