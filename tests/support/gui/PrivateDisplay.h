#pragma once

#include <string>
#include <sys/types.h>

struct _XDisplay;

namespace TestSupport
{

// An X server of the test's own (Xvfb, 1280 x 1024), for what would disturb
// the windows of other tests on the shared display. Ended with the object.
class PrivateDisplay
{
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N"; empty when the server did not start (why() tells).
    const std::string& name() const { return FName; }
    const std::string& why() const { return FWhy; }

    // Announces a window manager that reserves everything outside the
    // rectangle for its panels (_NET_SUPPORTING_WM_CHECK, _NET_SUPPORTED and
    // _NET_WORKAREA), as a desktop with a top bar and a dock does; GDK, and
    // so wxDisplay::GetClientArea, reads the work area only from such a
    // manager. It stays announced while the object lives.
    bool announceWorkArea(int x, int y, int width, int height);

private:
    std::string FName;
    std::string FWhy;
    pid_t FServer = -1;
    _XDisplay* FConnection = nullptr;
};

} // namespace TestSupport
