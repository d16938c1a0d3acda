// A saved machine tree is outside input: a snapshot handed in for a bug
// report, or a tree a damaged kernel shows. The input is the whole tree as
// SysfsTreeText records (sysfs files and links, the mount table, device
// nodes); it is written into a fresh folder and rescanned whole through a
// SysRoot on it. No device call may leave the tree's /dev, no read may leave
// its sysfs (the system's own /dev is hidden, so a link that escapes finds
// nothing real), and the device list must keep its promises.

#include "core/Log.h"
#include "devices/Linux/DeviceManagerImpl.h"
#include "fuzz/devices/DeviceListWalk.h"
#include "fuzz/devices/InputDeviceIo.h"
#include "fuzz/devices/PrivateDev.h"
#include "fuzz/devices/SysfsTreeText.h"
#include "platform/SysRoot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

// Enough for a small machine (the saved snapshots hold a few hundred).
constexpr size_t maxEntries = 2000;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::globalMinimumLevel = static_cast<Log::Level>(Log::levError + 1);
    if (!FuzzSupport::hideSystemDevices())
        std::exit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = FuzzSupport::makeMemoryFolder("sysfs");
    const std::string root = folder + "/machine";
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (!std::filesystem::create_directory(root, ignored))
        std::abort();
    FuzzSupport::writeTree(std::string(reinterpret_cast<const char*>(data), size), root, maxEntries);

    // The nodes answer nothing: this target is about what sysfs says.
    FuzzSupport::InputDeviceIo io(root);
    Devices::Linux::DeviceManagerImpl manager{Platform::SysRoot(root)};
    manager.setIncludeLoopDevices((size & 1) != 0);
    manager.rescanDevices();
    FuzzSupport::walkDeviceList(manager);
    if (io.openDescriptors() != 0)
        std::abort();
    return 0;
}
