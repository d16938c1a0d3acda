/*
 * Holds what one rescan learns about the machine and answers questions from it. beginRescan
 * discards the previous topology, classifier and record reader, builds new ones and then reads the
 * mount table against them. Between rescans the accessors return that same set, building it on
 * first use if there is none. Volume and node probes go straight to the device unless
 * keepProbes(true) is in force, in which case the first answer for a path serves later calls too.
 * References obtained from topology, classifier or infoReader end with the next beginRescan.
 */
#include "devices/Linux/DiscoveryContext.h"

#include "core/Paths.h"
#include "core/ErrnoText.h"
#include "core/Log.h"
#include "devices/Linux/BlockTopology.h"
#include "devices/Linux/DeviceInfoReader.h"
#include "devices/Linux/NodeClassifier.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace Devices::Linux
{

namespace
{

// Probes side by side: enough to cover the disks of a usual machine.
constexpr size_t maximumProbeThreads = 8;

// Just the exact text "1" turns loop devices on; "01", "true" or an unset variable leave them off.
bool loopDevicesRequested()
{
    const char* value = std::getenv("KIVAPX_INCLUDE_LOOP");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace

struct DiscoveryContext::Discovery
{
    explicit Discovery(const DiscoveryContext& context)
        : FTopology(context.sysRoot()), FClassifier(context, FTopology),
          FReader(context.sysRoot(), FTopology, FClassifier)
    {
    }

    // The order of declaration is the order of construction: the classifier takes a reference to
    // the topology, and the reader to both, so they have to follow it.
    BlockTopology FTopology;
    NodeClassifier FClassifier;
    DeviceInfoReader FReader;
};

DiscoveryContext::DiscoveryContext() : FIncludeLoopDevices(loopDevicesRequested())
{
}

DiscoveryContext::DiscoveryContext(const Platform::SysRoot& root) : FSysRoot(root)
{
}

// Defined here because the unique_ptr needs the complete Discovery type to destroy it, and the
// header merely declares that type.
DiscoveryContext::~DiscoveryContext() = default;

void DiscoveryContext::beginRescan()
{
    // Without the reset, discovery() would return the old set and the rescan would see yesterday's
    // devices.
    FDiscovery.reset();
    // The topology first: sources of the mount table are looked up in it.
    discovery();
    readMountTable();
}

// Both directions start from empty caches: switching on must not reuse old answers, and switching
// off must not leave any behind.
void DiscoveryContext::keepProbes(bool keep)
{
    FKeepProbes = keep;
    FProbedVolumes.clear();
    FProbedNodes.clear();
}

DiscoveryContext::Discovery& DiscoveryContext::discovery() const
{
    // FDiscovery is set once the constructor has finished. The constructors inside Discovery must
    // therefore not call topology(), classifier() or infoReader() on this context, or they would
    // start building another set without end.
    if (!FDiscovery)
        FDiscovery = std::make_unique<Discovery>(*this);
    return *FDiscovery;
}

const BlockTopology& DiscoveryContext::topology() const
{
    return discovery().FTopology;
}

NodeClassifier& DiscoveryContext::classifier() const
{
    return discovery().FClassifier;
}

const DeviceInfoReader& DiscoveryContext::infoReader() const
{
    return discovery().FReader;
}

void DiscoveryContext::readMountTable()
{
    // Cleared before reading, so a failed read leaves an empty table and not the mounts of the
    // last rescan.
    FMountTable.clear();
    std::string text;
    // A negative result is a negated errno value: -13 is logged with the text of error 13, EACCES
    // on Linux.
    if (const int result = FSysRoot.readMountTable(text); result < 0)
    {
        LOG_OBJECT(Log::levError, "Devices::Linux::DiscoveryContext::buildMountPointMap")
            << "cannot read " << FSysRoot.mountTablePath() << ": " << Utils::errnoText(-result);
        return;
    }
    FMountTable.parse(text, [this](const std::string& source) { return volumeNameOfNode(source); });
    for (const auto& [volumeName, mountPoints] : FMountTable.mountPoints())
        for (const std::string& mountPoint : mountPoints)
            LOG_OBJECT(Log::levDebug, "Devices::Linux::DiscoveryContext::buildMountPointMap")
                << "buildMountPointMap: DR=" << mountPoint << " VN=" << volumeName;
}

void DiscoveryContext::getMountPoints(const std::string& volumeName, std::vector<std::string>& mountPoints) const
{
    LOG_OBJECT(Log::levDebug, "Devices::Linux::DiscoveryContext::getMountPoints") << "Matching MP for " << volumeName;
    // Replaces whatever the caller's vector held.
    mountPoints = FMountTable.mountPointsOf(volumeName);
    for (const std::string& mountPoint : mountPoints)
        LOG_OBJECT(Log::levDebug, "Devices::Linux::DiscoveryContext::getMountPoints")
            << "Matched " << volumeName << " to " << mountPoint;
}

std::string DiscoveryContext::volumeNameOfNode(const std::string& source) const
{
    // Sources such as "tmpfs" or "proc" are not paths and have no volume name.
    if (source.empty() || source[0] != '/')
        return {};
    const std::string node = FSysRoot.nodePathOf(source);
    struct stat info{};
    // stat follows links, and the device number is the same under any alias, so different paths to
    // one device give one volume name.
    if (::stat(node.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
        return volumeNameOf(major(info.st_rdev), minor(info.st_rdev));
    // Not a device node here (a saved tree): the kernel name of what it
    // leads to, looked up in sysfs.
    std::string name = Files::fileName(source);
    // If the path resolves, the last part of its target replaces that of the source:
    // "/dev/mapper/root" linked to "../dm-0" is looked up as "dm-0". If it does not, the name from
    // the source stands. The string comes from malloc and has to be freed.
    if (char* target = ::realpath(node.c_str(), nullptr))
    {
        name = Files::fileName(target);
        std::free(target);
    }
    const BlockNode* found = topology().findByName(name);
    return found ? found->volumeName() : std::string();
}

int DiscoveryContext::probeVolume(const std::string& nodePath, Platform::VolumeSignature& signature) const
{
    if (!FKeepProbes)
        return FVolumeProber.probeVolume(nodePath, signature);
    // Failures are kept like successes, so a volume that could not be probed is not tried again
    // while probes are kept.
    auto found = FProbedVolumes.find(nodePath);
    if (found == FProbedVolumes.end())
    {
        ProbedVolume probed;
        probed.FResult = FVolumeProber.probeVolume(nodePath, probed.FSignature);
        found = FProbedVolumes.emplace(nodePath, std::move(probed)).first;
    }
    signature = found->second.FSignature;
    return found->second.FResult;
}

void DiscoveryContext::probeVolumesAtOnce(const std::vector<std::string>& nodePaths) const
{
    if (!FKeepProbes)
        return;
    // Leaves out paths already answered and repeated ones, so that no volume is probed twice.
    std::vector<std::string> paths;
    for (const std::string& path : nodePaths)
        if (FProbedVolumes.count(path) == 0 && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    // Sized before any thread starts. Each worker writes just the slots whose index it drew from
    // the atomic counter, so the results need no lock and the vector does not move.
    std::vector<ProbedVolume> probed(paths.size());
    std::atomic<size_t> next{0};
    const auto work = [&]() {
        for (size_t index = next++; index < paths.size(); index = next++)
            probed[index].FResult = FVolumeProber.probeVolume(paths[index], probed[index].FSignature);
    };
    std::vector<std::thread> threads;
    // The calling thread works too, hence the count from 1: 20 paths give 8 workers, 7 of them new
    // threads. With no paths no thread starts and work returns at once.
    const size_t threadCount = std::min(paths.size(), maximumProbeThreads);
    for (size_t count = 1; count < threadCount; ++count)
        threads.emplace_back(work);
    work();
    // The results may be read, and the map filled, once all workers have finished; the workers
    // themselves do not touch the map.
    for (std::thread& thread : threads)
        thread.join();
    for (size_t index = 0; index < paths.size(); ++index)
        FProbedVolumes.emplace(paths[index], std::move(probed[index]));
}

NodeProbe DiscoveryContext::probeNode(const std::string& nodePath, const std::string& sysPath,
                                      const std::string& diskSysPath) const
{
    if (!FKeepProbes)
        return Linux::probeNode(FSysRoot, nodePath, sysPath, diskSysPath);
    // The node path alone is the key. While probes are kept, a second call with other sysfs paths
    // still gets the first answer.
    const auto found = FProbedNodes.find(nodePath);
    if (found != FProbedNodes.end())
        return found->second;
    return FProbedNodes[nodePath] = Linux::probeNode(FSysRoot, nodePath, sysPath, diskSysPath);
}

// Shows the settings, not what the last rescan found.
void DiscoveryContext::describe(ObjectDescriber& d) const
{
    d.field("FSysRoot", FSysRoot);
    d.field("FIncludeLoopDevices", FIncludeLoopDevices);
}

} // namespace Devices::Linux
