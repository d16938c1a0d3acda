/*
 * Turns a group tree, a single value or a whole blob into bytes for a stream. An entry point has
 * the content checked, then lets a writer of its own put the records and flush what is left. The
 * put functions append to FBuffer, and flush() alone calls the stream. A short write leaves its
 * text in FFailure, after which spill() and flush() return false, so a caller may test just the
 * last step of a record. groupBytes() and valueBytes() work out the same layout as sums, so a
 * change to a record has to be made in both places.
 */
#include "oem/RecordWriter.h"

#include "core/Log.h"
#include "core/Streams.h"
#include "oem/Group.h"
#include "oem/OEMValue.h"
#include "oem/RecordLimits.h"

#include <algorithm>
#include <string_view>

namespace OEM
{

namespace
{

// Both the fill at which spill() flushes and the largest piece passed to the stream in one call.
constexpr size_t bufferLimit = 64 * 1024;

constexpr std::string_view blobHeader = "SDOEMB0";
constexpr std::string_view blobTrailer = "SDOEME0";
// Ties the constant in the header to the marks themselves, 7 + 7 = 14, since sizes are worked out
// from it before a blob is written.
static_assert(RecordWriter::blobFrameBytes == blobHeader.size() + blobTrailer.size());

// A name text: its 16-bit length and its bytes, "|" and the type included.
uint64_t nameTextBytes(const std::string& name, const std::string& type)
{
    // "Logo" with type "Img" takes 2 + 4 + 1 + 3 = 10 bytes; without a type there is no "|"
    // either, so 2 + 4 = 6.
    return 2 + name.size() + (type.empty() ? 0 : 1 + type.size());
}

void logRefusal(const char* function, const std::string& path, const std::string& reason)
{
    LOG_GLOBAL(Log::levError, function) << "Refused to write " << Log::Key("Path") << path << Log::sep << "holding "
                                        << reason;
}

void logShortWrite(const char* function, const std::string& failure)
{
    LOG_GLOBAL(Log::levError, function) << "Could not write the OEM data: " << failure;
}

} // namespace

RecordWriter::RecordWriter(Utils::SequentialDuplexStream& out) : FOut(out)
{
    FBuffer.reserve(bufferLimit);
}

bool RecordWriter::writeGroupChecked(const Group& group, Utils::SequentialDuplexStream& out)
{
    if (const auto refusal = treeRefusal(group))
    {
        logRefusal("OEM::Group::write", refusal->path, refusal->reason);
        return false;
    }
    RecordWriter writer(out);
    // The closing flush() is needed because a record that ends below the buffer limit is still
    // held in memory.
    if (writer.writeGroup(group) && writer.flush())
        return true;
    logShortWrite("OEM::Group::write", writer.FFailure);
    return false;
}

bool RecordWriter::writeValueChecked(const OEMValue& value, Utils::SequentialDuplexStream& out)
{
    const std::string reason = valueRefusal(value);
    if (!reason.empty())
    {
        logRefusal("OEMValue::write", valuePath(value), reason);
        return false;
    }
    RecordWriter writer(out);
    if (writer.writeValue(value) && writer.flush())
        return true;
    logShortWrite("OEMValue::write", writer.FFailure);
    return false;
}

bool RecordWriter::writeBlobChecked(const Group& root, Utils::SequentialDuplexStream& out)
{
    if (const auto refusal = treeRefusal(root))
    {
        logRefusal("saveOEMBlob", refusal->path, refusal->reason);
        return false;
    }
    RecordWriter writer(out);
    // The chain stops at the first step that fails, so no trailer follows a broken record.
    if (writer.putBytes(blobHeader.data(), blobHeader.size()) && writer.writeGroup(root) &&
        writer.putBytes(blobTrailer.data(), blobTrailer.size()) && writer.flush())
        return true;
    logShortWrite("saveOEMBlob", writer.FFailure);
    return false;
}

// Mirrors writeGroup: "SDGB", the name text, the value count, "SDGM", the
// group count and "SDGE".
uint64_t RecordWriter::groupBytes(const std::string& name, const std::string& type)
{
    // A group "Main" without a type takes 4 + 6 + 2 + 4 + 2 + 4 = 22 bytes.
    return 4 + nameTextBytes(name, type) + 2 + 4 + 2 + 4;
}

// Mirrors writeValue: "VB", the kind, the name text, the payload and "VE".
uint64_t RecordWriter::valueBytes(const std::string& name, const std::string& type, const OEMPayload& payload)
{
    // A Bool "On" without a type comes to 2 + 1 + 4 + 2 = 9 here and to 10 with its payload byte.
    uint64_t bytes = 2 + 1 + nameTextBytes(name, type) + 2;
    switch (payload.type())
    {
    case OEMValueType::Bool: return bytes + 1;
    case OEMValueType::Int32:
    case OEMValueType::Float: return bytes + 4;
    case OEMValueType::Int64:
    case OEMValueType::Double: return bytes + 8;
    case OEMValueType::String: return bytes + 2 + payload.getString().size();
    case OEMValueType::StringList:
        // The item count and the selected index, 16 bits each; every item then adds its own length
        // field.
        bytes += 2 + 2;
        for (int32_t i = 0; i < payload.getItemCount(); ++i)
            bytes += 2 + payload.getItem(i).size();
        return bytes;
    case OEMValueType::Binary: return bytes + 4 + payload.getBinarySize();
    }
    return bytes;
}

// High byte first: 0x1234 goes out as 0x12, 0x34. The wider functions split down to this one, so
// the byte order is decided here.
void RecordWriter::putU16(uint16_t value)
{
    putU8(static_cast<uint8_t>(value >> 8));
    putU8(static_cast<uint8_t>(value));
}

void RecordWriter::putU32(uint32_t value)
{
    putU16(static_cast<uint16_t>(value >> 16));
    putU16(static_cast<uint16_t>(value));
}

void RecordWriter::putU64(uint64_t value)
{
    putU32(static_cast<uint32_t>(value >> 32));
    putU32(static_cast<uint32_t>(value));
}

// Texts are checked against the 16-bit field before anything is written.
void RecordWriter::putText(const std::string& text)
{
    putU16(static_cast<uint16_t>(text.size()));
    // There is no spill here, so a text can take the buffer past its limit until the next spill()
    // or putBytes().
    FBuffer.insert(FBuffer.end(), text.begin(), text.end());
}

// After a short write nothing more goes out: the failure stays the first one.
bool RecordWriter::flush()
{
    if (!FFailure.empty())
        return false;
    size_t done = 0;
    while (done < FBuffer.size())
    {
        const auto part = static_cast<uint32_t>(std::min<size_t>(FBuffer.size() - done, bufferLimit));
        // Capped at what was offered, so that a stream reporting more cannot push FOffset too far.
        const uint32_t written = std::min(FOut.write(FBuffer.data() + done, part), part);
        FOffset += written;
        if (written != part)
        {
            // FOffset already includes the bytes just taken; subtracting them gives the offset
            // where this piece began.
            FFailure = "the stream took " + std::to_string(written) + " of " + std::to_string(part) +
                       " bytes at offset " + std::to_string(FOffset - written);
            return false;
        }
        done += part;
    }
    FBuffer.clear();
    return true;
}

bool RecordWriter::spill()
{
    // Below the limit nothing is sent, but an earlier failure is still reported.
    return FBuffer.size() < bufferLimit ? FFailure.empty() : flush();
}

// Large blocks go straight to the stream in pieces, small ones through the
// buffer.
bool RecordWriter::putBytes(const void* bytes, uint64_t count)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (count <= bufferLimit)
    {
        FBuffer.insert(FBuffer.end(), data, data + count);
        return spill();
    }
    // What is buffered comes before this block in the record, so it has to leave first.
    if (!flush())
        return false;
    while (count > 0)
    {
        // A block of 150000 bytes goes out as 65536, 65536 and 18928.
        const size_t part = static_cast<size_t>(std::min<uint64_t>(count, bufferLimit));
        FBuffer.assign(data, data + part);
        if (!flush())
            return false;
        data += part;
        count -= part;
    }
    return true;
}

void RecordWriter::putNameText(const std::string& name, const std::string& type)
{
    if (type.empty())
        putText(name);
    else
        putText(name + "|" + type);
}

bool RecordWriter::writeValue(const OEMValue& value)
{
    // The result can be ignored: a failure stays in FFailure and makes the putBytes() at the end
    // return false.
    putBytes("VB", 2);
    // The enumerator's number is the kind byte of the format, so renumbering OEMValueType would
    // change the data written.
    putU8(static_cast<uint8_t>(value.valueType()));
    putNameText(value.name(), value.type());
    const OEMPayload& payload = value.payload();
    switch (value.valueType())
    {
    case OEMValueType::Bool: putU8(payload.getBool() ? 1 : 0); break;
    case OEMValueType::Int32: putU32(static_cast<uint32_t>(payload.getInt32())); break;
    case OEMValueType::Int64: putU64(static_cast<uint64_t>(payload.getInt64())); break;
    case OEMValueType::Float: putU32(payload.getFloatBits()); break;
    case OEMValueType::Double: putU64(payload.getDoubleBits()); break;
    case OEMValueType::String: putText(payload.getString()); break;
    case OEMValueType::StringList:
        putU16(static_cast<uint16_t>(payload.getItemCount()));
        for (int32_t i = 0; i < payload.getItemCount(); ++i)
        {
            putText(payload.getItem(i));
            // Spilling after each item keeps a long list from piling up in the buffer and ends the
            // loop at the first failure.
            if (!spill())
                return false;
        }
        // -1, no selection, goes out as 0xFFFF, which no list can select.
        putU16(static_cast<uint16_t>(payload.getSelectedIndex()));
        break;
    case OEMValueType::Binary:
        putU32(static_cast<uint32_t>(payload.getBinarySize()));
        if (!putBytes(payload.getBinaryData(), payload.getBinarySize()))
            return false;
        break;
    }
    return putBytes("VE", 2);
}

bool RecordWriter::writeGroup(const Group& group)
{
    putBytes("SDGB", 4);
    putNameText(group.name(), group.type());
    // The 16-bit casts of both counts would drop high bits without notice; they rely on the check
    // made by the entry point.
    putU16(static_cast<uint16_t>(group.valueCount()));
    for (int32_t i = 0; i < group.valueCount(); ++i)
        if (!writeValue(*group.value(i)))
            return false;
    putBytes("SDGM", 4);
    putU16(static_cast<uint16_t>(group.groupCount()));
    for (int32_t i = 0; i < group.groupCount(); ++i)
        if (!writeGroup(*group.group(i)))
            return false;
    return putBytes("SDGE", 4);
}

} // namespace OEM
