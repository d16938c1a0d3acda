#pragma once

#include <cstdint>
#include <string>
#include <vector>

class OEMPayload;
class OEMValue;

namespace Utils
{
class SequentialDuplexStream;
}

namespace OEM
{

class Group;

// Writes group and value records, big-endian, through a small buffer. The
// entry points first check the whole record against the limits of the format
// and refuse, before the first byte, what would not read back the same. Each
// failure is one error line, written by the entry point.
class RecordWriter
{
public:
    static bool writeGroupChecked(const Group& group, Utils::SequentialDuplexStream& out);
    static bool writeValueChecked(const OEMValue& value, Utils::SequentialDuplexStream& out);
    // Header, root record and trailer.
    static bool writeBlobChecked(const Group& root, Utils::SequentialDuplexStream& out);

    // The bytes the writer puts out, so that a tree's OEM file can be sized
    // while the tree is built, before anything is written: the file's header
    // and trailer, a group's own record (its name, counts and marks, without
    // its values and child groups) and a value's whole record.
    static constexpr uint64_t blobFrameBytes = 14;
    static uint64_t groupBytes(const std::string& name, const std::string& type);
    static uint64_t valueBytes(const std::string& name, const std::string& type, const OEMPayload& payload);

private:
    explicit RecordWriter(Utils::SequentialDuplexStream& out);

    // Within the depth the check allowed.
    bool writeGroup(const Group& group);
    bool writeValue(const OEMValue& value);
    void putNameText(const std::string& name, const std::string& type);

    void putU8(uint8_t value) { FBuffer.push_back(value); }
    void putU16(uint16_t value);
    void putU32(uint32_t value);
    void putU64(uint64_t value);
    void putText(const std::string& text);
    bool putBytes(const void* bytes, uint64_t count);
    bool flush();
    // Flushes once the buffer is full; false after any failure.
    bool spill();

    Utils::SequentialDuplexStream& FOut;
    std::vector<uint8_t> FBuffer;
    uint64_t FOffset = 0; // bytes the stream has taken
    std::string FFailure;
};

} // namespace OEM
