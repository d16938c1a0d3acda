#pragma once

#include "platform/DeviceIo.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport
{

// The device calls of a test, each recorded in order on whatever thread made
// it, and answered by the test's script, then by the kernel or a device in
// memory. Install it with Platform::ScopedDeviceIo; read what it recorded
// once the calls are over.
//
// Over the kernel, every ioctl is recorded before it is made. Pass-through
// commands are recorded with their node and refused as a device without such
// a driver refuses them (ENOTTY): through this seam no command ever reaches a
// real drive. Guarded, nodes the test did not create are opened for reading
// only: a write or exclusive open of them is refused (EACCES), as an
// unprivileged user would be refused.
//
// A script may also answer in the kernel's place what it tells of one
// descriptor (an ioctl's output, fstat's): each call names the open of its
// path the descriptor came from, so that "the second open of /dev/loop3"
// can find another disk there than the first, which no real device does
// while a descriptor on it is held.
//
// How a disk of `bytes` in 512-byte sectors answers the size questions
// (BLKGETSIZE64, BLKSSZGET) on a kernel that numbers no disks: 0, or -ENOTTY
// for any other request.
int answerAsDiskOfSize(unsigned long request, void* argument, uint64_t bytes);

class RecordingDeviceIo : public Platform::SystemDeviceIo
{
public:
    enum EBackend
    {
        beGuardedKernel, // the kernel, writing only to the nodes the test owns
        beKernel,        // the kernel, every open as asked: for the test's own loop devices
        beMemory,        // a device in memory (FData), always descriptor 1000;
                         // other descriptors' transfers go to the kernel
    };
    enum EEvent
    {
        evOpen,
        evRefusedOpen,
        evClose,
        evRead,
        evWrite,
        evIoctl,
        evFsync,
        evStat,
        evSyncRange, // sync_file_range: the range as offset and size, its flags as flags
    };
    struct Event
    {
        EEvent event;
        std::string path; // "?" for a descriptor not opened here
        int flags = 0;    // open flags, or the ioctl request
        int64_t offset = 0;
        size_t size = 0;
        // Which granted open of its path the descriptor came from, counted
        // from 1 (at an open: the number it gets if granted); 0 for a
        // descriptor not opened here.
        int opening = 0;
        // An ioctl's argument, or fstat's struct stat: what the script may
        // fill in before it answers filledIn.
        void* output = nullptr;
    };
    struct Transfer
    {
        bool write;
        int64_t offset;
        size_t size;
    };
    // Lets a call through as asked.
    static constexpr int64_t passOn = std::numeric_limits<int64_t>::max();
    // The script filled in the output of an ioctl or fstat itself: the call
    // succeeds with 0 and the kernel is not asked.
    static constexpr int64_t filledIn = passOn - 1;
    // Asked before every call (an open as evOpen): passOn lets it through; a
    // negative answer is the call's own (-errno, or -1 with errno set); a
    // transfer moves at most a non-negative answer's bytes; filledIn (ioctl
    // and fstat only) is an answer the script wrote into the call's output.
    using Script = std::function<int64_t(const Event& call)>;

    explicit RecordingDeviceIo(EBackend backend = beGuardedKernel) : FBackend(backend) {}
    // A device in memory of `bytes`.
    explicit RecordingDeviceIo(size_t bytes) : FData(bytes, 0), FBackend(beMemory) {}

    // A node the test made itself (a loop device): opened as asked.
    void ownNode(const std::string& path) { FOwnNodes.insert(path); }

    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int fstat(int fd, struct stat& status) override;
    int64_t pread(int fd, void* buffer, size_t size, int64_t offset) override;
    int64_t pwrite(int fd, const void* buffer, size_t size, int64_t offset) override;
    int fsync(int fd) override;
    int syncFileRange(int fd, int64_t offset, int64_t bytes, unsigned flags) override;

    // The flags of every open of the path that was granted, in order; with
    // the refused ones too.
    std::vector<int> opensOf(const std::string& path) const;
    std::vector<int> attemptsOf(const std::string& path) const;
    // Index of the first or last event of that kind (on that path, when
    // given); -1 for none.
    int first(EEvent event, const std::string& path = "") const;
    int last(EEvent event, const std::string& path = "") const;
    int count(EEvent event, const std::string& path = "") const;
    // The reads and writes, in order.
    std::vector<Transfer> transfers() const;

    std::vector<Event> FEvents;
    Script FScript;
    // The device in memory.
    std::vector<uint8_t> FData;
    // With FKeepWrites, the bytes each write call brought, in call order.
    bool FKeepWrites = false;
    std::vector<std::vector<uint8_t>> FWrites;
    // Every ioctl request, and the node of every pass-through command.
    std::vector<unsigned long> FRequests;
    std::vector<std::string> FPassThrough;
    // Every node opened, and the descriptors still open with their nodes.
    std::set<std::string> FOpened;
    std::map<int, std::string> FOpen;
    // Write or exclusive opens refused on nodes the test did not create.
    std::set<std::string> FRefusedForeignOpens;

private:
    static constexpr int memoryDescriptor = 1000;

    // Records the call and asks the script about it.
    int64_t note(const Event& call);
    std::string pathOf(int fd) const;
    // The node of a descriptor and which open of it the descriptor came from.
    std::pair<std::string, int> openingOf(int fd) const;
    int64_t transfer(bool write, int fd, void* buffer, size_t size, int64_t offset);

    EBackend FBackend;
    std::set<std::string> FOwnNodes;
    // The opens granted per node, and the open each descriptor came from.
    std::map<std::string, int> FOpenCounts;
    std::map<int, int> FOpenings;
    mutable std::mutex FMutex;
};

} // namespace TestSupport
