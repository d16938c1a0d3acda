#pragma once

#include "core/File.h"
#include "devices/VirtualDevice.h"

#include <cstdint>
#include <string>

namespace Devices::Linux
{

// A byte window of an image file (or of a block device node) seen as a
// read-only device. The file stays open, and its size is read at most once,
// from construction to destruction: a file deleted or grown later keeps the
// window it had.
class VirtualDeviceImpl : public VirtualDevice
{
public:
    // fileName has its separators normalised already. When the offsets are
    // equal the window reaches to the file's end; a file that does not open
    // gives a device that is not ready (and, for equal offsets, 0 blocks).
    // The manager refuses a block size of 0 and an end below the begin, so
    // neither reaches a device that is kept.
    VirtualDeviceImpl(DeviceManager* manager, const std::string& fileName, uint64_t beginOffset,
                      uint64_t endOffset, uint32_t blockSize);
    VirtualDeviceImpl(const VirtualDeviceImpl&) = delete;
    VirtualDeviceImpl& operator=(const VirtualDeviceImpl&) = delete;

    DeviceManager* getDeviceManager() const override { return FManager; }
    EDeviceClass getDeviceClass() const override { return dcVirtual; }
    const char* getIdentifier() const override { return FFileName.c_str(); }
    const char* getUniquePath() const override { return FFileName.c_str(); }
    const char* getPropertyIdentifier() const override { return FFileName.c_str(); }
    bool hasReadAccess() const override { return true; }
    bool hasWriteAccess() const override { return false; }
    bool isReadOnly() const override { return true; }
    bool isReady() const override { return FImage.isOpen(); }
    uint32_t getBlockSize() const override { return FBlockSize; }
    uint64_t getBlockCount() const override { return FBlockCount; }
    uint32_t getOptimalBlockCount() const override { return optimalBlockCount; }
    void refresh() override {}
    // The reader reads through this device's file: it goes back to the
    // manager before the device is removed.
    ErrorCodes::EResult createBlockReader(Utils::BlockReader** out) override;
    ErrorCodes::EResult createBlockWriter(Utils::BlockWriter** out) override;
    bool isHardwareDevice() const override { return false; }
    // Byte for byte after normalising separators: paths fold no case here.
    bool containsPath(const char* path) const override;

    const char* getFileName() const override { return FFileName.c_str(); }
    uint64_t getBeginOffset() const override { return FBeginOffset; }
    uint64_t getEndOffset() const override { return FEndOffset; }

private:
    static constexpr uint32_t optimalBlockCount = 512;

    DeviceManager* FManager;
    Files::File FImage;
    std::string FFileName;
    uint64_t FBeginOffset;
    uint64_t FEndOffset;
    uint32_t FBlockSize;
    uint64_t FBlockCount = 0;
};

} // namespace Devices::Linux
