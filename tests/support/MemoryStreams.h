#pragma once

#include "core/Streams.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{

// A duplex stream whose output grows in memory. With an accept limit it
// takes only that many bytes in all and then writes short, as a full disk
// would. Reads come from the written bytes.
class GrowingMemoryStream : public Utils::SequentialDuplexStream
{
public:
    explicit GrowingMemoryStream(uint64_t acceptLimit = UINT64_MAX) : FAcceptLimit(acceptLimit) {}

    uint32_t write(const void* buffer, uint32_t count) override;
    bool isWritable() const override { return true; }
    bool moreAvailable() override { return FReadPosition < FBytes.size(); }
    uint32_t read(void* buffer, uint32_t count) override;
    int64_t skip(uint32_t count) override;

    const std::vector<uint8_t>& bytes() const { return FBytes; }

private:
    uint64_t FAcceptLimit;
    std::vector<uint8_t> FBytes;
    size_t FReadPosition = 0;
};

// Reads from fixed bytes and remembers the largest count asked of it and the
// bytes it handed out, so a test can show that a reader asked for no more
// than the record needed.
class RecordingInStream : public Utils::SequentialInStream
{
public:
    explicit RecordingInStream(std::vector<uint8_t> bytes) : FBytes(std::move(bytes)) {}

    bool moreAvailable() override { return FPosition < FBytes.size(); }
    uint32_t read(void* buffer, uint32_t count) override;
    int64_t skip(uint32_t count) override;

    uint32_t largestRequest() const { return FLargestRequest; }
    uint64_t delivered() const { return FPosition; }

private:
    std::vector<uint8_t> FBytes;
    size_t FPosition = 0;
    uint32_t FLargestRequest = 0;
};

// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> readFileBytes(const std::string& path);

} // namespace TestSupport
