#include "oem/BlobBytes.h"

#include "core/Streams.h"
#include "oem/OEMRoot.h"

#include <algorithm>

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

} // namespace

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
