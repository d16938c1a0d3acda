/*
 * Ties an operation to the physical device it was queued for. The kept description becomes an
 * expectation, a descriptor is checked against it, and a mismatch goes into the status snapshot
 * beside the returned result. While a run lasts, the lent watch is asked the same about the
 * medium. Two process-wide finders, set before lookups, turn an identifier or a node into a listed
 * device.
 */
#include "app/Operation/Operation.h"

#include "app/Operation/MediumWatch.h"
#include "devices/Linux/DiskSequence.h"

namespace Operations
{

namespace
{

// Handed in and taken back on the GUI thread while no worker runs.
DeviceFinder& deviceFinder()
{
    // Built on first call, so a setter may run at any point of static initialisation.
    static DeviceFinder finder;
    return finder;
}

DeviceFinder& nodeFinder()
{
    static DeviceFinder finder;
    return finder;
}

} // namespace

void setDeviceFinder(DeviceFinder finder)
{
    deviceFinder() = std::move(finder);
}

void setNodeFinder(DeviceFinder finder)
{
    nodeFinder() = std::move(finder);
}

Devices::Linux::ExpectedNode Operation::expectedNode(const std::string& node) const
{
    Devices::Linux::ExpectedNode expected;
    expected.node = node;
    expected.diskSequence = Devices::Linux::diskSequenceOf(FDeviceIdentifier);
    // Without a kept placement, the expected one stays as default-constructed.
    if (FDeviceDescription.placement)
        expected.placement =
            Devices::Linux::NodePlacement{FDeviceDescription.placement->Offset, FDeviceDescription.placement->Length};
    expected.loop = FDeviceDescription.loop;
    expected.blockSize = FDeviceDescription.blockSize;
    expected.blockCount = FDeviceDescription.blockCount;
    expected.model = FDeviceDescription.model;
    expected.serial = FDeviceDescription.serial;
    return expected;
}

ErrorCodes::EResult Operation::confirmNode(const Platform::SysRoot& root, int fd,
                                           const Devices::Linux::ExpectedNode& expected, bool& replaced,
                                           const std::string& wholeDisk)
{
    Devices::Linux::ENodeFinding found = Devices::Linux::nfChosen;
    const ErrorCodes::EResult confirmed = Devices::Linux::confirmNode(root, fd, expected, found);
    // True for a vanished disk too; a failure with nfChosen returns its error with nothing
    // published.
    replaced = found != Devices::Linux::nfChosen;
    if (!replaced)
        return confirmed;
    if (!wholeDisk.empty())
    {
        noteVolumesChanged(wholeDisk);
        return confirmed;
    }
    noteNodeGone(expected.node, found == Devices::Linux::nfAnotherDisk);
    return confirmed;
}

void Operation::noteNodeGone(const std::string& node, bool another)
{
    OperationStatus status = getStatus();
    // The first finding stands: a later, vaguer one must not replace the node already named.
    if (!status.replacedNode.empty() || !status.removedNode.empty())
        return;
    (another ? status.replacedNode : status.removedNode) = node;
    status.replacedVolumes = false;
    setStatus(status);
}

void Operation::noteVolumesChanged(const std::string& disk)
{
    OperationStatus status = getStatus();
    // Unlike noteNodeGone, this overwrites a node published earlier.
    status.replacedNode = disk;
    status.replacedVolumes = true;
    setStatus(status);
}

bool Operation::confirmMedium()
{
    const MediumWatch::EVerdict verdict = FMediumWatch ? FMediumWatch->check() : MediumWatch::mwSame;
    if (verdict == MediumWatch::mwSame)
        return true;
    // Read afresh and stored whole: a caller that sets a status copy taken before this call would
    // erase the finding.
    OperationStatus status = getStatus();
    status.result = ErrorCodes::resNotReady;
    // Any other verdict fails the run without naming a node.
    if (verdict == MediumWatch::mwChanged)
        status.changedNode = FMediumWatch->node();
    setStatus(status);
    return false;
}

KIVDevice* Operation::findDevice() const
{
    // Calling an empty std::function throws, hence the test first.
    return deviceFinder() ? deviceFinder()(FDeviceIdentifier) : nullptr;
}

bool Operation::nodeListsAnotherDevice() const
{
    const std::string& node = FDeviceDescription.node;
    return !node.empty() && nodeFinder() && nodeFinder()(node) != nullptr;
}

} // namespace Operations
