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

// Whether the kernel has let go of what was attached at the loop device node:
// a detach finishes only once the device's last opener closes it.
bool loopDetachFinished(const std::string& node);

// Held while a test program attaches or detaches a loop device, and while
// scripts/sweep-test-folder detaches what killed tests left: a loop number
// is taken, given back or reused only by its holder. One lock file for
// every test program and run of the machine.
class LoopAttachLock
{
public:
    LoopAttachLock();
    ~LoopAttachLock();
    LoopAttachLock(const LoopAttachLock&) = delete;
    LoopAttachLock& operator=(const LoopAttachLock&) = delete;

    // The lock file, for the scripts that take the same lock.
    static const char* path();

private:
    int FFd = -1;
};

// One attachment of a loop device: the disk sequence the kernel gave it (0
// where it numbers none) and the backing file's device and inode. A number
// given back and taken again gets another sequence; a kernel without them
// still tells another file apart.
struct LoopAttachment
{
    uint64_t sequence = 0;
    uint64_t fileDevice = 0;
    uint64_t fileInode = 0;
    bool operator==(const LoopAttachment&) const = default;
};

// A loop device attached to an image file for the life of the object, found
// by the system (never a guessed /dev/loopN) and detached again at the end.
// Tests check available() first and skip with reason() when it is false.
//
// Test programs run side by side, and a loop number another test gave back
// is taken at once by the next attach anywhere. So the object remembers
// which attachment is its own (the kernel's disk sequence and the backing
// file's device and inode) and detaches only that one, compared through the
// descriptor it detaches with and under the attach lock: never a device
// attached at the number since. A test that changes what its device holds
// does it through the object, which then knows the new attachment.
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
    // same lock). False, with why, when the node could not be taken again or
    // no longer holds this object's attachment (then it is left as it is).
    bool swapTo(const std::string& imagePath, std::string& why);

    // Gives the device, which must be read-only, another file of the same
    // size under the descriptors held on it (LOOP_CHANGE_FD), as a card
    // changed in its reader: the kernel gives the disk a new sequence. The
    // object knows the new attachment as its own. False, with why, when the
    // node no longer holds this object's attachment or the kernel refused.
    bool changeFileTo(const std::string& imagePath, std::string& why);
    // Gives the device another size limit (0: to its file's end) and keeps
    // the rest of its mapping (LOOP_SET_STATUS64): the disk keeps its
    // sequence and its file, and reads another extent of it.
    bool changeSizeLimit(uint64_t limit, std::string& why);

    // Detaches this object's attachment under the attach lock the caller
    // holds: while the caller keeps it, no test attaches at the number given
    // back, so the node stays without a disk. False, with why, as for a
    // detach at the end.
    bool detachHolding(const LoopAttachLock& held, std::string& why);

    // Whether the node still holds the attachment this object made.
    bool stillOwn() const;

private:
    // Detaches the node when it still holds FOwn (the attach lock held).
    bool detachOwn(std::string& why);
    // Remembers what is attached at FPath now as this object's own.
    bool rememberOwn(std::string& why);

    std::string FPath;
    std::string FReason;
    LoopAttachment FOwn;
    bool FOwned = false;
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
