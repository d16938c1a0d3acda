/*
 * Finds a device by its node, wraps it for the operations, and ticks the manager on the calling
 * thread until a run ends. The wrappers are kept in a map by device identifier; the manager's
 * resolver reads the same map, so an operation finds its device only if device() was called for it
 * before. The rest prepares and checks the medium: patterned bytes, whole-file reads and writes,
 * and an ext4 mount that lasts for a scope.
 */
#include "tests/app/Operation/LoopWorker.h"

#include "core/Thread.h"
#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "tests/support/DiskImages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace OperationTests
{

using namespace Operations;
using TestSupport::shellQuoted;

LoopWorker::LoopWorker() : FDevices(Devices::DeviceManager::create())
{
    // An operation carries only an identifier; one without a wrapper resolves to null.
    FManager.setDeviceResolver([this](const Operation& operation) -> KIVDevice* {
        auto found = FWrappers.find(operation.getDeviceIdentifier());
        return found == FWrappers.end() ? nullptr : found->second.get();
    });
}

// Defined here because the header only forward-declares DeviceManager, and destroying the
// unique_ptr needs the complete type.
LoopWorker::~LoopWorker() = default;

KIVDevice* LoopWorker::device(const std::string& node, Devices::EDeviceClass deviceClass)
{
    FDevices->rescanDevices();
    // Wrappers handed out earlier stay at the same address, so pointers held by a test remain
    // usable; only the device behind each is looked up again after the rescan.
    for (auto& [identifier, wrapper] : FWrappers)
    {
        if (auto* physical = dynamic_cast<KIVPhysicalDevice*>(wrapper.get()))
            physical->setDevice(FDevices->findPhysicalDevice(identifier.c_str()));
        else if (auto* logical = dynamic_cast<KIVLogicalDevice*>(wrapper.get()))
            logical->setDevice(FDevices->findLogicalDevice(identifier.c_str()));
    }
    Devices::Device* found = nullptr;
    if (deviceClass == Devices::dcPhysical)
    {
        for (uint32_t i = 0; i < FDevices->getPhysicalDeviceCount() && !found; ++i)
            if (FDevices->getPhysicalDevice(i)->getUniquePath() == node)
                found = FDevices->getPhysicalDevice(i);
    }
    else
    {
        for (uint32_t i = 0; i < FDevices->getLogicalDeviceCount() && !found; ++i)
            if (FDevices->getLogicalDevice(i)->getUniquePath() == node)
                found = FDevices->getLogicalDevice(i);
    }
    if (!found)
        return nullptr;
    // A first request leaves an empty slot here that is filled below; a repeated one returns the
    // same wrapper.
    std::unique_ptr<KIVDevice>& wrapper = FWrappers[found->getIdentifier()];
    if (!wrapper)
    {
        if (deviceClass == Devices::dcPhysical)
            wrapper = std::make_unique<KIVPhysicalDevice>(static_cast<Devices::PhysicalDevice*>(found));
        else
            wrapper = std::make_unique<KIVLogicalDevice>(static_cast<Devices::LogicalDevice*>(found));
    }
    return wrapper.get();
}

bool LoopWorker::run(std::chrono::milliseconds limit)
{
    FManager.start();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (FManager.isRunning() && std::chrono::steady_clock::now() < end)
    {
        FManager.tick();
        Threads::sleep(2);
    }
    if (!FManager.isRunning())
        return true;
    // The time limit has passed with the run still going, so the manager is shut down before the
    // failure is reported.
    FManager.shutdown();
    return false;
}

bool StopAfterFailedCopy::onOperationFinished(Operation& operation)
{
    const OperationKind kind = operation.getKind();
    // Other kinds let the run go on even when they failed.
    return !(kind == okRepairBackup || kind == okRepairRestore) || operation.getStatus().result == ErrorCodes::resOK;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opened at the end, so tellg gives the size; for a file that cannot be opened it gives -1,
    // which is clamped to 0 and yields an empty string.
    std::string bytes(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string patternBytes(size_t size, uint8_t salt)
{
    std::string bytes(size, '\0');
    char* data = bytes.data();
    // The top bit keeps every byte nonzero, and i / 512 shifts the pattern by one per sector: with
    // salt 1, byte 0 is 0x81 and byte 512 is 0x82. It repeats after 64 KiB.
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(0x80 | ((i / 512 + i + salt) & 0x7F));
    return bytes;
}


std::string outside(const std::string& bytes, uint64_t begin, uint64_t end)
{
    // An end past the file is clamped, but a begin past it makes substr throw. For 10 bytes, [4,
    // 20) leaves the first 4.
    return bytes.substr(0, begin) + bytes.substr(std::min<uint64_t>(end, bytes.size()));
}

PartitionedLoop::Layout patternedLayout()
{
    return {.fill = [](const std::string& image) { writeFile(image, patternBytes(64u << 20, 1)); }};
}

MountedExt4::MountedExt4(const std::string& node, const std::string& mountPoint) : FNode(node), FMountPoint(mountPoint)
{
    std::filesystem::create_directories(mountPoint);
    if (!FNamespace.entered())
    {
        ADD_FAILURE() << "no mount namespace of its own: " << FNamespace.reason();
        return;
    }
    if (!TestSupport::formatExt4(node, "kivrepair", "6a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"))
        return;
    FMounted = TestSupport::runQuietly("mount -t ext4 " + shellQuoted(node) + " " + shellQuoted(mountPoint)) == 0;
}

MountedExt4::~MountedExt4()
{
    // The file held open would make umount fail as busy, so it is closed first.
    if (FBusy >= 0)
        ::close(FBusy);
    if (stillMounted())
        TestSupport::runQuietly("umount " + shellQuoted(FMountPoint));
}

bool MountedExt4::stillMounted() const
{
    return FMounted && TestSupport::runQuietly("findmnt --source " + shellQuoted(FNode) + " --mountpoint " +
                                               shellQuoted(FMountPoint)) == 0;
}

bool MountedExt4::stillExt4() const
{
    int status = 0;
    // With -p blkid probes the device itself instead of answering from its cache.
    return TestSupport::runForOutput("blkid -p -o value -s TYPE " + shellQuoted(FNode), status) == "ext4";
}

bool MountedExt4::makeBusy()
{
    FBusy = ::open((FMountPoint + "/busy").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    return FBusy >= 0;
}

} // namespace OperationTests
