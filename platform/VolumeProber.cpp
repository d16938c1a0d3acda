#include "platform/VolumeProber.h"

#include "core/ObjectDescriber.h"

#include <blkid/blkid.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Platform
{

namespace
{

constexpr int64_t readAheadSize = 512 * 1024;

// One libblkid probe over a node opened read-only; closes both at the end.
class Probe
{
public:
    explicit Probe(const std::string& path)
    {
        // O_NONBLOCK lets an optical drive without a disc open instead of waiting.
        FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (FFd < 0)
        {
            FError = -errno;
            return;
        }
        FProbe = blkid_new_probe();
        if (!FProbe)
        {
            FError = -ENOMEM;
            return;
        }
        if (blkid_probe_set_device(FProbe, FFd, 0, 0) != 0)
            FError = errno ? -errno : -EIO;
    }
    ~Probe()
    {
        if (FProbe)
            blkid_free_probe(FProbe);
        if (FFd >= 0)
            ::close(FFd);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    int error() const { return FError; }
    blkid_probe get() const { return FProbe; }

    // The superblock probers read their signatures in many small pieces near
    // the start and the end of the volume (large ones among them: four
    // 256 KiB labels), each piece a request of its own to the device since the
    // probe asks for no read-ahead. Asked for at once beforehand, they come
    // from the page cache instead. Not on optical drives, whose last sectors
    // may not read at all; a failed read-ahead only leaves the pieces to the
    // probe.
    void readAhead() const
    {
        const int64_t size = blkid_probe_get_size(FProbe);
        if (size <= 0 || ::ioctl(FFd, CDROM_GET_CAPABILITY, 0) >= 0)
            return;
        const int64_t head = std::min(size, readAheadSize);
        ::posix_fadvise(FFd, 0, head, POSIX_FADV_WILLNEED);
        if (size <= head)
            return;
        const int64_t tailStart = std::max(head, size - readAheadSize);
        ::posix_fadvise(FFd, tailStart, size - tailStart, POSIX_FADV_WILLNEED);
    }

    std::string value(const char* name) const
    {
        const char* data = nullptr;
        size_t length = 0;
        if (blkid_probe_lookup_value(FProbe, name, &data, &length) != 0 || !data)
            return {};
        // The length counts the terminating NUL.
        std::string text(data, length);
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }

private:
    int FFd = -1;
    blkid_probe FProbe = nullptr;
    int FError = 0;
};

// A node of size 0 (an optical drive without a disc, an empty image) holds nothing.
bool isEmptyNode(const Probe& probe)
{
    return blkid_probe_get_size(probe.get()) == 0;
}

} // namespace

void VolumeSignature::describe(ObjectDescriber& d) const
{
    d.field("FType", FType);
    d.field("FLabel", FLabel);
    d.field("FUUID", FUUID);
    d.field("FUsage", FUsage);
    d.field("FVersion", FVersion);
}

void PartitionEntry::describe(ObjectDescriber& d) const
{
    d.field("FNumber", FNumber);
    d.field("FStart", FStart);
    d.field("FSize", FSize);
    d.field("FExtended", FExtended);
    d.field("FLogical", FLogical);
}

int VolumeProber::probeVolume(const std::string& path, VolumeSignature& signature) const
{
    signature = VolumeSignature();
    Probe probe(path);
    if (probe.error() < 0)
        return probe.error();
    if (isEmptyNode(probe))
        return 0;
    probe.readAhead();
    blkid_probe_enable_partitions(probe.get(), 0);
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(),
                                      BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_USAGE |
                                          BLKID_SUBLKS_VERSION);
    errno = 0;
    const int result = blkid_do_safeprobe(probe.get());
    if (result < 0)
    {
        // -2: more than one signature claims the volume; nothing certain to report.
        if (result == -2)
            return 0;
        return errno ? -errno : -EIO;
    }
    if (result == 1)
        return 0;
    signature.FType = probe.value("TYPE");
    signature.FLabel = probe.value("LABEL");
    signature.FUUID = probe.value("UUID");
    signature.FUsage = probe.value("USAGE");
    signature.FVersion = probe.value("VERSION");
    return 0;
}

int VolumeProber::listPartitions(const std::string& path, std::vector<PartitionEntry>& partitions) const
{
    partitions.clear();
    Probe probe(path);
    if (probe.error() < 0)
        return probe.error();
    if (isEmptyNode(probe))
        return 0;
    blkid_probe_enable_superblocks(probe.get(), 0);
    blkid_probe_enable_partitions(probe.get(), 1);
    blkid_partlist list = blkid_probe_get_partitions(probe.get());
    if (!list)
        return 0;
    const int count = blkid_partlist_numof_partitions(list);
    for (int index = 0; index < count; ++index)
    {
        blkid_partition entry = blkid_partlist_get_partition(list, index);
        if (!entry)
            continue;
        PartitionEntry partition;
        partition.FNumber = blkid_partition_get_partno(entry);
        partition.FStart = static_cast<uint64_t>(blkid_partition_get_start(entry));
        partition.FSize = static_cast<uint64_t>(blkid_partition_get_size(entry));
        partition.FExtended = blkid_partition_is_extended(entry) != 0;
        partition.FLogical = blkid_partition_is_logical(entry) != 0;
        partitions.push_back(partition);
    }
    return 0;
}

} // namespace Platform
