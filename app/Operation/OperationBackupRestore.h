#pragma once

#include "app/Operation/OperationIO.h"
#include "app/Operation/ReadAhead.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Files
{
class AtomicFileWriter;
class RegularFile;
} // namespace Files

namespace Operations
{

// Copies a device to a raw image file (its blocks and nothing else) or such
// an image back onto a device.
class OperationBackupRestore : public OperationIO
{
public:
    ~OperationBackupRestore() override;

    void exportVariables(Translation::VariableSet& variables) const override;
    ErrorCodes::EResult begin(KIVDevice* device) override;
    void ticksEnded() override;
    void end() override;
    void releaseRetired() override;

    // Fixes the geometry of a run and opens the image; begin takes both from
    // the device. A restore image must be exactly the device's size.
    ErrorCodes::EResult beginRun(uint32_t blockSize, uint64_t blockCount);

    uint64_t getPosition() const { return FPosition; }

    // A backup's image goes to its disk while the device is read: the
    // write-out of every step is started once it is written, and no more
    // than the window (and the request being written) waits in memory.
    static constexpr uint64_t writeBehindStep = uint64_t{4} << 20;
    static constexpr uint64_t writeBehindWindow = uint64_t{32} << 20;

    // The image's path in UTF-8, used as it is.
    std::string fileName;

protected:
    OperationBackupRestore(OperationKind kind, const std::string& deviceIdentifier);

    bool isBackup() const { return getKind() == okRepairBackup; }
    // The image side of beginRun, for an image of `bytes`: a backup makes a
    // new one, a restore opens the one it copies back.
    virtual ErrorCodes::EResult beginImage(uint64_t bytes) = 0;
    // Backup: the temporary of an image of `bytes`. Restore: the image, which
    // must hold exactly `expected` bytes.
    ErrorCodes::EResult createImage(uint64_t bytes);
    ErrorCodes::EResult openImage(uint64_t expected);
    // The blocks of request `index`: whole requests, the last one the rest.
    uint32_t blocksOf(uint64_t index) const;
    // The next request read ahead with `read`, the reading started by the
    // first call; null, with a log line, when it cannot be had.
    const ReadAhead::Request* takeRequest(ReadAhead::Reader read);
    // After a transfer of `count` blocks at the position: moves the
    // position on and publishes the snapshot with the transfer's result.
    void publishTransfer(OperationStatus& status, uint32_t count, ErrorCodes::EResult result);
    // Passes a refusal of the image on, publishing the image's path, what
    // stood there and why it was refused.
    ErrorCodes::EResult refuseImage(ErrorCodes::EResult result, const Files::RegularFile& image);
    ErrorCodes::EResult refuseImage(ErrorCodes::EResult result, FileProblem problem, Files::EFileKind kind);
    // Puts the image's path, what stood there and why the run could not use
    // it into the snapshot.
    void nameImage(OperationStatus& status, FileProblem problem, Files::EFileKind kind) const;

    // Restore: the image, read-only.
    std::unique_ptr<Files::RegularFile> FImage;
    // Backup: the image's temporary, which replaces the image only once it
    // holds every block.
    std::unique_ptr<Files::AtomicFileWriter> FWriter;
    // Backup: the image the new one replaces, held open until
    // releaseRetired, so that the rename only unlinks it and the file
    // system frees its blocks at the last close, outside the run.
    std::unique_ptr<Files::RegularFile> FRetired;
    uint64_t FPosition = 0;
    KIVDevice* FDevice = nullptr;
    // The side that is read (a backup's device, a restore's image) runs
    // ahead of the side written.
    ReadAhead FAhead;
};

class OperationBackup : public OperationBackupRestore
{
public:
    explicit OperationBackup(const std::string& deviceIdentifier);
    bool tick(int device) override;

protected:
    ErrorCodes::EResult beginImage(uint64_t bytes) override { return createImage(bytes); }
};

class OperationRestore : public OperationBackupRestore
{
public:
    explicit OperationRestore(const std::string& deviceIdentifier);
    bool tick(int device) override;

protected:
    ErrorCodes::EResult beginImage(uint64_t bytes) override { return openImage(bytes); }
};

} // namespace Operations
