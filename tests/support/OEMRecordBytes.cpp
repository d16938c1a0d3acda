/*
 * Joins tags, big-endian numbers and length-prefixed texts into records, from the inside out:
 * finished values and groups go into group, and the root record into blob. The parts are not
 * checked, so a test can pass a wrong type, end mark or trailer and get exactly those bytes.
 */
#include "tests/support/OEMRecordBytes.h"

namespace TestSupport::OEMBytes
{

std::string u16(uint32_t value)
{
    // The casts keep the low 16 bits: 0x1234 gives 0x12 0x34, and 0x12345 gives 0x23 0x45.
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string u32(uint32_t value)
{
    return u16(value >> 16) + u16(value & 0xFFFF);
}

std::string text(const std::string& bytes)
{
    return u16(static_cast<uint32_t>(bytes.size())) + bytes;
}

std::string value(int type, const std::string& nameText, const std::string& payload, const std::string& endMark)
{
    return "VB" + std::string(1, static_cast<char>(type)) + text(nameText) + payload + endMark;
}

std::string group(const std::string& nameText, const std::vector<std::string>& values,
                  const std::vector<std::string>& groups)
{
    std::string record = "SDGB" + text(nameText) + u16(static_cast<uint32_t>(values.size()));
    for (const auto& v : values)
        record += v;
    record += "SDGM" + u16(static_cast<uint32_t>(groups.size()));
    for (const auto& g : groups)
        record += g;
    return record + "SDGE";
}

std::string blob(const std::string& rootRecord, const std::string& trailer)
{
    return "SDOEMB0" + rootRecord + trailer;
}

std::string nestedGroups(uint32_t depth)
{
    // Begins of every level, then the ends in reverse: no recursion here either.
    const std::string begin = "SDGB" + text("g") + u16(0) + "SDGM";
    std::string record;
    // Per level, 2 bytes for the child count and 4 for "SDGE".
    record.reserve(depth * (begin.size() + 2 + 4));
    // The innermost group counts no child: depth 2 gives counts 1 and 0, then two end tags.
    for (uint32_t i = 0; i < depth; ++i)
        record += begin + u16(i + 1 < depth ? 1 : 0);
    for (uint32_t i = 0; i < depth; ++i)
        record += "SDGE";
    return record;
}

} // namespace TestSupport::OEMBytes
