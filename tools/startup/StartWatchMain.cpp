// Starts a program and watches the X server for its window: prints the
// milliseconds from the spawn to the map, to the first expose and to the
// first painted content of the first top-level window whose title contains
// the given text, then ends the program (its whole process group).
//
//   kiv_start_watch TITLE-PART TIMEOUT-SECONDS PROGRAM [ARGS...]
//
// Content is painted once the window's pixels hold more than one colour: an
// expose only says the server wants the window drawn, and the server's own
// background fill is one colour. The window's pixels are looked at on every
// damage report (the X DAMAGE extension) from the map on.
//
// Exit code 0 with one line "map_ms=M expose_ms=E paint_ms=P"; 1 when no
// such window showed content in time or the program ended first.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string windowTitle(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr)
    {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty())
    {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr)
        {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Whether the window shows more than one colour; false when it cannot be read
// (unmapped meanwhile).
bool showsContent(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    bool content = false;
    if (image->bits_per_pixel == 32)
    {
        // The usual depth, read directly: a pixel call each would cost a
        // large window milliseconds on every report.
        uint32_t first = 0;
        std::memcpy(&first, image->data, sizeof first);
        for (int y = 0; y < image->height && !content; ++y)
        {
            const char* row = image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line;
            for (int x = 0; x < image->width && !content; ++x)
            {
                uint32_t pixel = 0;
                std::memcpy(&pixel, row + static_cast<ptrdiff_t>(x) * 4, sizeof pixel);
                content = pixel != first;
            }
        }
    }
    else
    {
        const unsigned long first = XGetPixel(image, 0, 0);
        for (int y = 0; y < image->height && !content; ++y)
            for (int x = 0; x < image->width && !content; ++x)
                content = XGetPixel(image, x, y) != first;
    }
    XDestroyImage(image);
    return content;
}

// Watch errors about windows that went away meanwhile are expected.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

void endChild(pid_t child)
{
    kill(-child, SIGTERM);
    for (int wait = 0; wait < 40; ++wait)
    {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        usleep(50 * 1000);
    }
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: kiv_start_watch TITLE-PART TIMEOUT-SECONDS PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string wanted = argv[1];
    const double timeoutMs = std::atof(argv[2]) * 1000.0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "kiv_start_watch: cannot open the display\n");
        return 2;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError))
    {
        std::fprintf(stderr, "kiv_start_watch: the display has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0)
    {
        setpgid(0, 0);
        execvp(argv[3], argv + 3);
        std::perror("kiv_start_watch: exec");
        _exit(127);
    }
    if (child < 0)
    {
        std::perror("kiv_start_watch: fork");
        return 2;
    }
    setpgid(child, child);

    Window target = None;
    Damage damage = None;
    double mapped = -1;
    double exposed = -1;
    double painted = -1;
    // From the map on, every drawing into the target is reported; the first
    // look is at once, in case it was drawn before the reports began.
    const auto follow = [&](Window window) {
        target = window;
        mapped = nowMs() - start;
        damage = XDamageCreate(display, target, XDamageReportNonEmpty);
        if (showsContent(display, target))
            painted = nowMs() - start;
    };
    const auto watch = [&](Window window) {
        XSelectInput(display, window, StructureNotifyMask | ExposureMask | PropertyChangeMask);
        XSync(display, False);
        XWindowAttributes attributes{};
        // Mapped before the watch began: its first expose may be gone, so
        // the map as seen now stands for both.
        if (target == None && XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable && windowTitle(display, window).find(wanted) != std::string::npos)
        {
            follow(window);
            exposed = mapped;
        }
    };
    const int connection = ConnectionNumber(display);
    while (painted < 0)
    {
        const double left = timeoutMs - (nowMs() - start);
        if (left <= 0 || waitpid(child, nullptr, WNOHANG) == child)
            break;
        if (XPending(display) == 0)
        {
            pollfd descriptor{connection, POLLIN, 0};
            poll(&descriptor, 1, static_cast<int>(left < 50 ? left : 50));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type)
        {
        case CreateNotify:
            if (event.xcreatewindow.parent == root)
                watch(event.xcreatewindow.window);
            break;
        case MapNotify:
            if (target == None && windowTitle(display, event.xmap.window).find(wanted) != std::string::npos)
                follow(event.xmap.window);
            break;
        case Expose:
            if (event.xexpose.window == target && exposed < 0)
                exposed = nowMs() - start;
            break;
        default:
            if (event.type == damageEvent + XDamageNotify && damage != None)
            {
                XDamageSubtract(display, damage, None, None);
                if (showsContent(display, target))
                    painted = nowMs() - start;
            }
            break;
        }
    }
    endChild(child);
    if (damage != None)
        XDamageDestroy(display, damage);
    XCloseDisplay(display);
    if (painted < 0)
    {
        std::fprintf(stderr, "kiv_start_watch: no window titled \"...%s...\" showed content\n", wanted.c_str());
        return 1;
    }
    std::printf("map_ms=%.1f expose_ms=%.1f paint_ms=%.1f\n", mapped, exposed, painted);
    return 0;
}
