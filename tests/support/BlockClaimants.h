#pragma once

// The kernel's other claimants of a block device, for tests that show a
// device held by someone else is left alone: another process's exclusive
// open, active swap and a device-mapper device over it. Each holds from its
// constructor (or says why it cannot) and lets go in its destructor.

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace TestSupport
{

// Another process holding the node with an exclusive open (O_EXCL), as LVM,
// RAID or a partitioning tool does; it lets go when the object goes or the
// test process ends.
class ExclusiveHolder
{
public:
    explicit ExclusiveHolder(const std::string& node);
    ~ExclusiveHolder();
    ExclusiveHolder(const ExclusiveHolder&) = delete;
    ExclusiveHolder& operator=(const ExclusiveHolder&) = delete;

    bool holding() const { return FHolding; }
    const std::string& reason() const { return FReason; }

private:
    pid_t FChild = -1;
    int FGate = -1; // closing it ends the child
    bool FHolding = false;
    std::string FReason;
};

// The node made swap space (mkswap) and swapped on (swapon), off again at
// the end. Kernels or containers that refuse swap give the reason.
class ActiveSwap
{
public:
    explicit ActiveSwap(const std::string& node);
    ~ActiveSwap();
    ActiveSwap(const ActiveSwap&) = delete;
    ActiveSwap& operator=(const ActiveSwap&) = delete;

    bool holding() const { return FHolding; }
    const std::string& reason() const { return FReason; }

private:
    std::string FNode;
    bool FHolding = false;
    std::string FReason;
};

// A device-mapper device mapping the whole node linearly (dmsetup), removed
// at the end. Needs the kernel's device mapper and dmsetup; the reason says
// which is missing.
class LinearMapping
{
public:
    LinearMapping(const std::string& node, uint64_t bytes);
    ~LinearMapping();
    LinearMapping(const LinearMapping&) = delete;
    LinearMapping& operator=(const LinearMapping&) = delete;

    bool holding() const { return FHolding; }
    const std::string& reason() const { return FReason; }

private:
    std::string FName;
    bool FHolding = false;
    std::string FReason;
};

} // namespace TestSupport
