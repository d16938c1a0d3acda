#pragma once

#include "tests/support/TestPaths.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{

// Why loop-device tests cannot run here (not root, no loop support, one of
// these programs missing); empty when they can.
std::string loopSkipReason(const std::vector<std::string>& programs = {});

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

    // Detaches the image and attaches another at the same node, as when a
    // loop number is reused or a disk is swapped in the same bay: the kernel
    // gives the node a new disk sequence. No other test's loop device can
    // take the node in between (every attach of these tests waits for the
    // same lock). False, with why, when the node could not be taken again.
    bool swapTo(const std::string& imagePath, std::string& why);

private:
    std::string FPath;
    std::string FReason;
};

// A loop device over a blank sparse image of its own, in a temporary folder
// that goes with the object. Checked and skipped on like a LoopDevice.
class BlankLoopDevice
{
public:
    explicit BlankLoopDevice(uint64_t bytes);

    bool available() const { return FLoop.available(); }
    const std::string& reason() const { return FLoop.reason(); }
    const std::string& path() const { return FLoop.path(); }

private:
    TempDir FFolder; // outlives the device attached to the image in it
    std::string FImage;
    LoopDevice FLoop;
};

} // namespace TestSupport
