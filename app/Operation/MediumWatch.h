#pragma once

#include "devices/Linux/NodeIdentity.h"

#include <atomic>
#include <string>

namespace Platform
{
class SysRoot;
}

namespace Operations
{

// Watches the medium under a descriptor held for a run, once the open was
// confirmed: the kernel gives a disk a new sequence when its medium changes
// under a held descriptor (a card changed in its reader, a read-only loop
// device given another file), and a loop device remapped while bound
// (another offset or size limit) keeps its sequence but reads elsewhere.
// A check costs one ioctl, and for a loop device three small sysfs reads.
// Made on the worker thread; checked there and on the threads an operation
// reads ahead with.
class MediumWatch
{
public:
    enum EVerdict
    {
        mwSame,
        mwChanged,
        // The kernel could not be asked: nothing can be vouched for.
        mwUnknown,
    };

    // `fd` stays open while the watch is used; `expected` is what its open
    // was confirmed against.
    MediumWatch(const Platform::SysRoot& root, int fd, Devices::Linux::ExpectedNode expected);

    // Whether the medium is still the one expected. Once changed (or not to
    // be told) it stays so; the first such answer is logged with what
    // differs.
    EVerdict check();
    const std::string& node() const { return FExpected.node; }

private:
    EVerdict judge();

    const Platform::SysRoot& FRoot;
    int FFd;
    Devices::Linux::ExpectedNode FExpected;
    // The sysfs folder of the loop disk whose mapping is compared; found
    // once, since the descriptor's device number never changes.
    std::string FLoopDisk;
    std::atomic<EVerdict> FVerdict{mwSame};
};

} // namespace Operations
