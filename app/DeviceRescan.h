#pragma once

namespace Devices
{
class DeviceManager;
}

// Rescans the manager on a helper thread while the GUI thread goes on with
// painting, sizing and timer ticks; user input and idle events wait until the
// rescan is over. Nothing on the GUI thread may touch `manager` meanwhile.
// Works with and without a running event loop.
void rescanOffGUIThread(Devices::DeviceManager& manager);

// Dispatches the pending paint, size and timer events, and nothing else: the
// GUI thread's long steps call it between them so that the timer keeps
// ticking. Works with and without a running event loop.
void yieldForDisplay();
