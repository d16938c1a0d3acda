#pragma once

#include "core/ErrorCodes.h"
#include "core/RegularFile.h"
#include "core/Streams.h"

#include <cstdint>
#include <string>

namespace Files
{

// A file (or device node) opened for reading, or for reading and writing.
// Failures give false, 0 or -1 and leave errno in lastError: EINVAL for a call
// in the wrong state, EBADF for closing a closed file, EBUSY when an exclusive
// claim is refused, EISDIR for a directory.
//
// Sharing: an exclusive open or create holds an advisory exclusive lock on
// the file, any other one a shared lock, so an exclusive claim fails while
// anyone else of ours has the file open and the other way round.
class File : public Utils::RandomAccessStream
{
public:
    // A UTF-8 path; nothing is opened yet.
    explicit File(std::string path);
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Creates the file, or empties an existing one, for reading and writing.
    bool create(bool exclusive);
    // Opens an existing file.
    bool open(bool writable, bool exclusive);
    // Opens an existing file for reading, shared, only when openRegularFile
    // takes it under `rule` (rule.access is ignored): nothing at the path can
    // hold the open, and only a regular file of at most rule.maxBytes gets
    // through. A refusal is openRegularFile's result and log line, with
    // lastError EINVAL for what is no regular file and EFBIG for a larger
    // one; a missing file that the rule allows gives resOK, closed, ENOENT.
    // `problem`, when given, receives the refusal's words (path and kind).
    ErrorCodes::EResult openRegular(const RegularFileRule& rule, const char* caller, std::string* problem = nullptr);
    void close();
    // Pushes written data to the disk; no result.
    void flush();
    bool isOpen() const { return FHandle >= 0; }
    // The descriptor, for queries of the open file (fstat); -1 when closed.
    // Owned by the file: never close it.
    int descriptor() const { return FHandle; }
    // Deletes the file; only while it is closed.
    bool remove();
    bool seekTo(uint64_t position);

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    bool isWritable() const override { return FWritable; }
    int64_t tell() override;
    int64_t size() override;
    // Whence 2 is size + offset; an unknown whence fails with EINVAL.
    int64_t seek(int64_t offset, int whence) override;
    // Leaves the position at the new size.
    bool truncate(uint64_t newSize) override;
    uint32_t lastError() const override { return FLastError; }

    void describe(ObjectDescriber& d) const override;

private:
    bool openHandle(int flags, bool exclusive, bool emptyIt);
    bool claim(int handle, bool exclusive, bool emptyIt);
    bool refuseUnlessOpen();
    bool fail(int error);

    uint32_t FLastError = 0;
    bool FWritable = false;
    const std::string FPath;
    int FHandle = -1;
};

} // namespace Files
