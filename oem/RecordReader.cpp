/*
 * Turns the bytes of a stream into groups and values in one forward pass. The readers for numbers,
 * texts and marks end in readExactly, which keeps FOffset and notices a short stream; readGroup,
 * readGroupBody and readValue build the tree on top of them. A failure is recorded by fail and
 * then travels up as false, null or an empty optional, and reading stops. FOpenGroups and
 * FOpenValueName follow the current place, so that the failure can name it. A group may be half
 * filled after a failure, so its owner has to drop it.
 */
#include "oem/RecordReader.h"

#include "core/HexText.h"
#include "core/Streams.h"
#include "oem/Group.h"
#include "oem/OEMLimits.h"
#include "oem/OEMValue.h"

#include <algorithm>
#include <cstring>

namespace OEM
{

namespace
{

// Binary payloads arrive in pieces of this size, so a declared length of up
// to 4 GiB costs memory only for the bytes that really come.
constexpr uint32_t binaryChunk = 64 * 1024;

template <class T>
T fromBigEndian(const uint8_t* bytes)
{
    T value = 0;
    // The first byte is the most significant one, whatever the machine's own order: 0x01 0x02
    // gives 1 and then 1 * 256 + 2 = 258. The cast is needed because the shift widens a 16-bit
    // value to int.
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

// Clears a pointer to a name being read when the value's reading ends.
class ValueNameScope
{
public:
    // Stores the address of the name, not a copy, so the scope must be declared after the name and
    // end before it.
    ValueNameScope(const std::string*& slot, const std::string& name) : FSlot(slot) { FSlot = &name; }
    ~ValueNameScope() { FSlot = nullptr; }
    ValueNameScope(const ValueNameScope&) = delete;
    ValueNameScope& operator=(const ValueNameScope&) = delete;

private:
    const std::string*& FSlot;
};

} // namespace

RecordReader::RecordReader(Utils::SequentialInStream& in) : FIn(in)
{
}

bool RecordReader::fail(std::string reason)
{
    // Later failures do not replace the first. The path is built now because the groups are popped
    // from FOpenGroups while the failure travels up.
    if (FFailure.empty())
    {
        FFailure = std::move(reason);
        if (!FOpenGroups.empty() || FOpenValueName)
            FFailurePath = openPath();
    }
    // Returned so that a caller can report and leave in one statement.
    return false;
}

// Open groups "A" and "B" with the value "c" give "A/B/c"; a value read on its own gives "c". A
// root without a name leaves its place empty, as in "/c".
std::string RecordReader::openPath() const
{
    std::string path;
    for (size_t i = 0; i < FOpenGroups.size(); ++i)
    {
        if (i > 0)
            path += '/';
        path += FOpenGroups[i]->name();
    }
    if (FOpenValueName)
    {
        if (!FOpenGroups.empty())
            path += '/';
        path += *FOpenValueName;
    }
    return path;
}

bool RecordReader::readExactly(void* buffer, uint32_t count, const char* what, int64_t length, std::string_view mark)
{
    const uint32_t delivered = FIn.read(buffer, count);
    // A short read counts too, so that the message gives the offset at which the data ends. The
    // minimum keeps the offset right should a stream report more than was asked for.
    FOffset += std::min(delivered, count);
    if (delivered == count)
        return true;
    std::string reason = "ends at offset " + std::to_string(FOffset) + " inside " + what;
    if (!mark.empty())
        reason += " \"" + std::string(mark) + "\"";
    // A negative length means that there is none to report.
    if (length >= 0)
        reason += " of length " + std::to_string(length);
    return fail(std::move(reason));
}

bool RecordReader::readU8(uint8_t& value, const char* what)
{
    return readExactly(&value, 1, what);
}

// The value is set only after both bytes have arrived; a short read leaves it as it was. readU32
// and readU64 keep the same rule.
bool RecordReader::readU16(uint16_t& value, const char* what)
{
    uint8_t bytes[2];
    if (!readExactly(bytes, sizeof bytes, what))
        return false;
    value = fromBigEndian<uint16_t>(bytes);
    return true;
}

bool RecordReader::readU32(uint32_t& value, const char* what)
{
    uint8_t bytes[4];
    if (!readExactly(bytes, sizeof bytes, what))
        return false;
    value = fromBigEndian<uint32_t>(bytes);
    return true;
}

bool RecordReader::readU64(uint64_t& value, const char* what)
{
    uint8_t bytes[8];
    if (!readExactly(bytes, sizeof bytes, what))
        return false;
    value = fromBigEndian<uint64_t>(bytes);
    return true;
}

bool RecordReader::readText(uint16_t length, std::string& text, const char* what)
{
    text.assign(length, '\0');
    if (length > 0 && !readExactly(text.data(), length, what, length))
        return false;
    // All the bytes of the length are consumed, but the text ends at its first zero byte: 5 bytes
    // holding "ab", a zero byte and "cd" give "ab", and the next read still starts after the
    // fifth.
    text.resize(std::strlen(text.c_str()));
    return true;
}

bool RecordReader::readMark(std::string_view mark)
{
    // A mark must fit into these 8 bytes; "SDOEMB0" takes 7.
    uint8_t found[8];
    // Kept because FOffset already stands behind the mark when a mismatch is reported.
    const uint64_t start = FOffset;
    if (!readExactly(found, static_cast<uint32_t>(mark.size()), "the mark", -1, mark))
        return false;
    if (std::memcmp(found, mark.data(), mark.size()) == 0)
        return true;
    return fail("expected \"" + std::string(mark) + "\" at offset " + std::to_string(start) + ", found " +
                Utils::hexDump(found, mark.size(), true, false, ' '));
}

bool RecordReader::skipBytes(uint32_t count, const char* what)
{
    uint8_t scratch[16];
    while (count > 0)
    {
        // Taken in pieces of at most 16 bytes, so 20 bytes are read as 16 and 4. The bytes must
        // exist, but nothing looks at them.
        const uint32_t part = std::min<uint32_t>(count, sizeof scratch);
        if (!readExactly(scratch, part, what))
            return false;
        count -= part;
    }
    return true;
}

bool RecordReader::readName(std::string& name, std::string& type)
{
    uint16_t length = 0;
    std::string text;
    if (!readU16(length, "a name length") || !readText(length, text, "a name"))
        return false;
    // Only the first bar splits: "Size|int|x" gives the name "Size" and the type "int|x". Without
    // a bar the type is empty.
    const size_t bar = text.find('|');
    if (bar == std::string::npos)
    {
        name = std::move(text);
        type.clear();
    }
    else
    {
        name = text.substr(0, bar);
        type = text.substr(bar + 1);
    }
    return true;
}

bool RecordReader::readGroup(Group& group, int32_t depth)
{
    // Tested before any byte of the group is read; this bounds the recursion between readGroup and
    // readGroupBody, however deep the data nests.
    if (depth > maxGroupDepth)
        return fail("groups nested deeper than " + std::to_string(maxGroupDepth) + " levels at offset " +
                    std::to_string(FOffset));
    if (!readMark("SDGB") || !readName(group.FName, group.FType))
        return false;
    // Pushed only once the name is known, so a failure in the mark or the name is reported against
    // the group around it. The pop below must run on failure too, which is why the result is kept
    // first.
    FOpenGroups.push_back(&group);
    const bool ok = readGroupBody(group, depth);
    FOpenGroups.pop_back();
    return ok;
}

// Unnamed values and child groups are read whole and then dropped.
bool RecordReader::readGroupBody(Group& group, int32_t depth)
{
    uint16_t valueCount = 0;
    if (!readU16(valueCount, "a value count"))
        return false;
    for (uint32_t i = 0; i < valueCount; ++i)
    {
        std::unique_ptr<OEMValue> value = readValue();
        if (!value)
            return false;
        // "|x" counts as unnamed as well, since its name part is empty.
        if (value->name().empty())
            continue;
        // readValue gives a detached value; the link is set here, just before the group takes
        // ownership.
        value->FParent = &group;
        group.FValues.push_back(std::move(value));
    }

    uint16_t groupCount = 0;
    if (!readMark("SDGM") || !readU16(groupCount, "a group count"))
        return false;
    for (uint32_t i = 0; i < groupCount; ++i)
    {
        auto child = std::make_unique<Group>();
        if (!readGroup(*child, depth + 1))
            return false;
        // The whole subtree goes with an unnamed child, including groups and values that have
        // names.
        if (child->name().empty())
            continue;
        child->FParent = &group;
        group.FGroups.push_back(std::move(child));
    }
    return readMark("SDGE");
}

std::unique_ptr<OEMValue> RecordReader::readValue()
{
    if (!readMark("VB"))
        return nullptr;
    // Taken before the read, so that the message points at the type byte and not behind it.
    const uint64_t typeOffset = FOffset;
    uint8_t type = 0;
    if (!readU8(type, "a value type"))
        return nullptr;
    // Must come before the cast to OEMValueType below; 7 is the last number accepted.
    if (type >= oemValueTypeCount)
    {
        fail("value type " + std::to_string(type) + " at offset " + std::to_string(typeOffset) +
             " is not one of 0 to " + std::to_string(oemValueTypeCount - 1));
        return nullptr;
    }
    std::string name;
    std::string typeText;
    if (!readName(name, typeText))
        return nullptr;
    // From here on a failure names this value, a wrong "VE" mark included. One in the name itself
    // is reported against the open group.
    const ValueNameScope scope(FOpenValueName, name);
    std::optional<OEMPayload> payload = readPayload(static_cast<OEMValueType>(type));
    if (!payload || !readMark("VE"))
        return nullptr;
    return std::make_unique<OEMValue>(nullptr, std::move(name), std::move(typeText), std::move(*payload));
}

std::optional<OEMPayload> RecordReader::readPayload(OEMValueType type)
{
    switch (type)
    {
    case OEMValueType::Bool:
    {
        const uint64_t at = FOffset;
        uint8_t byte = 0;
        if (!readU8(byte, "a Bool"))
            return std::nullopt;
        // A bool has only two states, so a byte such as 2 could not be kept for writing back.
        if (byte > 1)
        {
            fail("Bool byte " + std::to_string(byte) + " at offset " + std::to_string(at) + " is neither 0 nor 1");
            return std::nullopt;
        }
        return OEMPayload(byte == 1);
    }
    case OEMValueType::Int32:
    {
        uint32_t bits = 0;
        if (!readU32(bits, "an Int32"))
            return std::nullopt;
        // The same 32 bits read as signed: 0xFFFFFFFF becomes -1.
        return OEMPayload(static_cast<int32_t>(bits));
    }
    case OEMValueType::Int64:
    {
        uint64_t bits = 0;
        if (!readU64(bits, "an Int64"))
            return std::nullopt;
        return OEMPayload(static_cast<int64_t>(bits));
    }
    case OEMValueType::Float:
    {
        uint32_t bits = 0;
        if (!readU32(bits, "a Float"))
            return std::nullopt;
        return OEMPayload::fromFloatBits(bits);
    }
    case OEMValueType::Double:
    {
        uint64_t bits = 0;
        if (!readU64(bits, "a Double"))
            return std::nullopt;
        return OEMPayload::fromDoubleBits(bits);
    }
    case OEMValueType::String:
    {
        uint16_t length = 0;
        std::string text;
        if (!readU16(length, "a String length") || !readText(length, text, "a String"))
            return std::nullopt;
        return std::optional<OEMPayload>(std::in_place, std::move(text));
    }
    case OEMValueType::StringList:
        return readStringList();
    case OEMValueType::Binary:
        return readBinary();
    }
    // readValue lets only the numbers 0 to 7 through, and each of them has its case above.
    return std::nullopt;
}

// The list grows item by item as the items arrive; the declared count
// reserves nothing.
std::optional<OEMPayload> RecordReader::readStringList()
{
    uint16_t count = 0;
    if (!readU16(count, "an item count"))
        return std::nullopt;
    std::vector<std::string> items;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t length = 0;
        std::string item;
        if (!readU16(length, "an item length") || !readText(length, item, "a StringList item"))
            return std::nullopt;
        items.push_back(std::move(item));
    }
    uint16_t selected = 0;
    if (!readU16(selected, "a selected index"))
        return std::nullopt;
    // An index beyond the items is no failure; the constructor refuses it and the selection stays
    // -1. 0xFFFF always ends that way, since a list has at most 65535 items and 65534 is the last
    // index.
    return OEMPayload(std::move(items), selected);
}

std::optional<OEMPayload> RecordReader::readBinary()
{
    uint32_t length = 0;
    if (!readU32(length, "a Binary length"))
        return std::nullopt;
    std::vector<uint8_t> bytes;
    while (bytes.size() < length)
    {
        // A length of 150000 is read as 65536, 65536 and 18928 bytes. A length of 0 skips the loop
        // and gives an empty block.
        const auto part = static_cast<uint32_t>(std::min<uint64_t>(binaryChunk, length - bytes.size()));
        const size_t at = bytes.size();
        bytes.resize(at + part);
        // The resize may have moved the buffer, so the target address is worked out again for each
        // piece.
        if (!readExactly(bytes.data() + at, part, "a Binary", length))
            return std::nullopt;
    }
    return OEMPayload::fromBytes(std::move(bytes));
}

} // namespace OEM
