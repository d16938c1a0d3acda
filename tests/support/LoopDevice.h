#pragma once

#include <string>

namespace TestSupport
{

// A loop device attached to an image file for the life of the object, found
// by the system (never a guessed /dev/loopN) and detached again at the end.
// Tests check available() first and skip with reason() when it is false.
class LoopDevice
{
public:
    // Options go to losetup as they are ("--partscan", "--sector-size 4096").
    explicit LoopDevice(const std::string& imagePath, const std::string& options = "");
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool available() const { return !FPath.empty(); }
    // Why no device could be attached.
    const std::string& reason() const { return FReason; }
    // The device node, such as /dev/loop3.
    const std::string& path() const { return FPath; }

private:
    std::string FPath;
    std::string FReason;
};

} // namespace TestSupport
