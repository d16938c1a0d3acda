#pragma once

#include "platform/DeviceIo.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace TestSupport
{

// The kernel's device calls, with every ioctl recorded before it is made.
// Pass-through commands are recorded with their node and refused as a device
// without such a driver refuses them (ENOTTY): through this seam no command
// ever reaches a real drive. Nodes the test did not create are opened for
// reading only: a write or exclusive open of them is refused (EACCES), as an
// unprivileged user would be refused. Install it with Platform::ScopedDeviceIo.
class RecordingDeviceIo : public Platform::SystemDeviceIo
{
public:
    // A node the test made itself (a loop device): opened as asked.
    void ownNode(const std::string& path) { FOwnNodes.insert(path); }

    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;

    std::vector<unsigned long> FRequests;
    // The node of every pass-through command.
    std::vector<std::string> FPassThrough;
    // Every node opened, and the descriptors still open with their nodes.
    std::set<std::string> FOpened;
    std::map<int, std::string> FOpen;
    // Write or exclusive opens refused on nodes the test did not create.
    std::set<std::string> FRefusedForeignOpens;

private:
    std::set<std::string> FOwnNodes;
};

} // namespace TestSupport
