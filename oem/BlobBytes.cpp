/*
 * Feeds the output of saveOEMBlob into one of two write-only streams: a string, or the temporary
 * of an atomically replaced file. On the file side, the errno kept by the stream separates a
 * failed write from a tree that saveOEMBlob refused. The in-memory side also serves as a check, by
 * writing a loaded tree again and comparing the bytes.
 */
#include "oem/BlobBytes.h"

#include "core/AtomicFile.h"
#include "core/Streams.h"
#include "oem/OEMRoot.h"

#include <algorithm>
#include <cerrno>

namespace OEM
{

namespace
{

// Output only: saveOEMBlob never reads back what it wrote.
class StringOutStream : public Utils::SequentialDuplexStream
{
public:
    explicit StringOutStream(std::string& bytes) : FBytes(bytes) {}

    uint32_t write(const void* buffer, uint32_t count) override
    {
        FBytes.append(static_cast<const char*>(buffer), count);
        return count;
    }
    bool isWritable() const override { return true; }
    bool moreAvailable() override { return false; }
    uint32_t read(void*, uint32_t) override { return 0; }
    int64_t skip(uint32_t) override { return 0; }

private:
    std::string& FBytes;
};

// Output only, into the temporary of an atomic replace; the first failure
// keeps its errno.
class FileOutStream : public Utils::SequentialDuplexStream
{
public:
    explicit FileOutStream(Files::AtomicFileWriter& file) : FFile(file) {}

    uint32_t write(const void* buffer, uint32_t count) override
    {
        // Once a write has failed, later ones report 0 bytes, so nothing is appended behind a gap
        // and FError keeps the first cause.
        if (FError != 0)
            return 0;
        if (FFile.append(buffer, count))
            return count;
        // EIO stands in when append fails without setting errno, because an FError of 0 means that
        // no write has failed.
        FError = errno != 0 ? errno : EIO;
        return 0;
    }
    bool isWritable() const override { return true; }
    bool moreAvailable() override { return false; }
    uint32_t read(void*, uint32_t) override { return 0; }
    int64_t skip(uint32_t) override { return 0; }

    int error() const { return FError; }

private:
    Files::AtomicFileWriter& FFile;
    int FError = 0;
};

} // namespace

bool saveBlobFile(const OEMRoot& holder, const std::string& path, mode_t mode, uint64_t size, int& writeError)
{
    writeError = 0;
    Files::AtomicFileWriter file(path);
    if (!file.open(mode) || (size > 0 && !file.reserve(size)))
    {
        writeError = errno != 0 ? errno : EIO;
        return false;
    }
    FileOutStream out(file);
    if (!saveOEMBlob(holder, out))
    {
        // This is 0 when every write went through, which tells the caller that the tree was at
        // fault and not the file.
        writeError = out.error();
        return false;
    }
    if (!file.commit())
    {
        writeError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool blobBytes(const OEMRoot& holder, std::string& bytes)
{
    bytes.clear();
    StringOutStream out(bytes);
    return saveOEMBlob(holder, out);
}

bool isWriterOutput(const std::string& bytes, const OEMRoot& loaded)
{
    std::string again;
    return blobBytes(loaded, again) && again == bytes;
}

} // namespace OEM
