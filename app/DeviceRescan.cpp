#include "app/DeviceRescan.h"

#include "core/Log.h"
#include "core/Thread.h"
#include "devices/DeviceManager.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>

#include <memory>

namespace
{

// Short enough that a 20 ms tick is never held back noticeably.
constexpr uint32_t pollMilliseconds = 2;

class RescanThread : public Threads::Thread
{
public:
    explicit RescanThread(Devices::DeviceManager& manager) : FManager(manager) { setName("DeviceRescan"); }
    ~RescanThread() override { join(); }

    uint32_t run() override { return static_cast<uint32_t>(FManager.rescanDevices()); }

private:
    Devices::DeviceManager& FManager;
};

} // namespace

// Paint, size and timer events only: clicks and keys wait for the rescan's end.
void yieldForDisplay()
{
    if (wxTheApp == nullptr)
        return;
    constexpr long displayEvents = wxEVT_CATEGORY_UI | wxEVT_CATEGORY_TIMER;
    if (wxEventLoopBase* active = wxEventLoopBase::GetActive())
    {
        active->YieldFor(displayEvents);
        return;
    }
    // Before the main loop runs (or in tests without one) a temporary loop
    // dispatches the same events.
    std::unique_ptr<wxEventLoopBase> temporary(wxTheApp->GetTraits()->CreateEventLoop());
    if (temporary)
        temporary->YieldFor(displayEvents);
}

void rescanOffGUIThread(Devices::DeviceManager& manager)
{
    RescanThread thread(manager);
    if (!thread.start())
    {
        LOG_GLOBAL(Log::levError, "rescanOffGUIThread") << "No rescan thread; rescanning on the GUI thread";
        manager.rescanDevices();
        return;
    }
    while (thread.isRunning())
    {
        yieldForDisplay();
        Threads::sleep(pollMilliseconds);
    }
    thread.join();
}
