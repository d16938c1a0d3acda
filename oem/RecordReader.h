#pragma once

#include "oem/OEMPayload.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OEMValue;

namespace Utils
{
class SequentialInStream;
}

namespace OEM
{

class Group;

// Reads group and value records from a stream, counting the bytes it takes.
// It asks the stream only for what the record needs next and takes memory
// only as bytes arrive. The first thing that goes wrong is kept as a text
// with its offset and the path of the group being read, for the one caller
// that reports it; the record readers themselves only pass failure up.
class RecordReader
{
public:
    explicit RecordReader(Utils::SequentialInStream& in);

    // The outermost group is depth 1.
    bool readGroup(Group& group, int32_t depth = 1);
    std::unique_ptr<OEMValue> readValue();
    // Exactly these bytes.
    bool readMark(std::string_view mark);
    // Bytes that must be there but whose content does not matter.
    bool skipBytes(uint32_t count, const char* what);

    uint64_t offset() const { return FOffset; }
    // Empty while nothing went wrong.
    const std::string& failure() const { return FFailure; }
    // The group (and value) being read when it went wrong; absent outside any.
    const std::optional<std::string>& failurePath() const { return FFailurePath; }

private:
    bool readGroupBody(Group& group, int32_t depth);
    bool readName(std::string& name, std::string& type);
    std::optional<OEMPayload> readPayload(OEMValueType type);
    std::optional<OEMPayload> readStringList();
    std::optional<OEMPayload> readBinary();

    // what: "an Int32", "a String"; length, when known, is added to the
    // failure ("inside a String of length 5"), and so is a mark's text.
    bool readExactly(void* buffer, uint32_t count, const char* what, int64_t length = -1,
                     std::string_view mark = {});
    bool readU8(uint8_t& value, const char* what);
    bool readU16(uint16_t& value, const char* what);
    bool readU32(uint32_t& value, const char* what);
    bool readU64(uint64_t& value, const char* what);
    // Cut at the first zero byte; all length bytes are consumed.
    bool readText(uint16_t length, std::string& text, const char* what);

    bool fail(std::string reason);
    std::string openPath() const;

    Utils::SequentialInStream& FIn;
    uint64_t FOffset = 0;
    std::string FFailure;
    std::optional<std::string> FFailurePath;
    std::vector<const Group*> FOpenGroups;
    const std::string* FOpenValueName = nullptr;
};

} // namespace OEM
