#include "devop/SCSICommand.h"

#include "core/HexText.h"
#include "core/Log.h"
#include "devop/SCSINames.h"

#include <algorithm>
#include <sstream>

namespace DevOp
{

SCSICommand::SCSICommand(ESCSICommandCode code, EDataDirection direction, ECDBSize cdbSize)
    : IOCTLOperation(otSCSI), FCommandCode(code), FDataDirection(direction), FCDBSize(cdbSize)
{
    FCDB[0] = static_cast<uint8_t>(code & 0xFF);
}

void SCSICommand::describe(ObjectDescriber& d) const
{
    d.field("Name", getName());
    d.field("FCommandCode", FCommandCode);
    d.field("FDataDirection", FDataDirection);
    d.field("CDBSize", static_cast<unsigned>(getCDBSize()));
    d.field("FTimeout", FTimeout);
    d.field("FSense", FSense);
    d.field("CDB", Utils::hexDump(FCDB.data(), getCDBSize(), false, false, ' '));
}

void SCSICommand::printName(std::ostream& out) const
{
    out << getName();
}

std::string SCSICommand::printedName() const
{
    std::ostringstream out;
    printName(out);
    return out.str();
}

const char* SCSICommand::getName() const
{
    return SCSICommandName(FCommandCode);
}

uint8_t SCSICommand::getCDBSize() const
{
    switch (FCDBSize)
    {
    case cdb6: return 6;
    case cdb10: return 10;
    case cdb12: return 12;
    case cdb16: return 16;
    case cdb32: return 32;
    }
    return 0;
}

uint8_t SCSICommand::getCDBByte(size_t index) const
{
    return fits(index, 1) ? FCDB[index] : 0;
}

void SCSICommand::setCDBByte(size_t index, uint8_t value)
{
    if (fits(index, 1))
        FCDB[index] = value;
}

namespace
{
template <size_t Bytes>
uint64_t readBigEndian(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < Bytes; ++i)
        value = value << 8 | bytes[i];
    return value;
}

template <size_t Bytes>
void writeBigEndian(uint8_t* bytes, uint64_t value)
{
    for (size_t i = Bytes; i-- > 0;)
    {
        bytes[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}
} // namespace

uint16_t SCSICommand::getCDBU16(size_t index) const
{
    return fits(index, 2) ? static_cast<uint16_t>(readBigEndian<2>(&FCDB[index])) : 0;
}

uint32_t SCSICommand::getCDBU32(size_t index) const
{
    return fits(index, 4) ? static_cast<uint32_t>(readBigEndian<4>(&FCDB[index])) : 0;
}

uint64_t SCSICommand::getCDBU64(size_t index) const
{
    return fits(index, 8) ? readBigEndian<8>(&FCDB[index]) : 0;
}

void SCSICommand::setCDBU16(size_t index, uint16_t value)
{
    if (fits(index, 2))
        writeBigEndian<2>(&FCDB[index], value);
}

void SCSICommand::setCDBU32(size_t index, uint32_t value)
{
    if (fits(index, 4))
        writeBigEndian<4>(&FCDB[index], value);
}

void SCSICommand::setCDBU64(size_t index, uint64_t value)
{
    if (fits(index, 8))
        writeBigEndian<8>(&FCDB[index], value);
}

uint64_t SCSICommand::getCDBBits(size_t index, unsigned first, unsigned last) const
{
    uint64_t value = 0;
    for (unsigned bit = first; bit <= last && bit - first < 64; ++bit)
    {
        const size_t byte = index + bit / 8;
        if (fits(byte, 1) && (FCDB[byte] >> (bit % 8) & 1u))
            value |= uint64_t{1} << (bit - first);
    }
    return value;
}

void SCSICommand::setCDBBits(size_t index, unsigned first, unsigned last, uint64_t value)
{
    for (unsigned bit = first; bit <= last && bit - first < 64; ++bit)
    {
        const size_t byte = index + bit / 8;
        if (!fits(byte, 1))
            continue;
        const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
        if (value >> (bit - first) & 1u)
            FCDB[byte] |= mask;
        else
            FCDB[byte] &= static_cast<uint8_t>(~mask);
    }
}

bool SCSICommand::setBufferSize(uint32_t bytes)
{
    if (FBuffer.resize(bytes))
        return true;
    LOG_OBJECT(Log::levError, "DevOp::SCSICommand::setBufferSize")
        << "cannot allocate " << bytes << " bytes; the buffer keeps " << getBufferSize();
    return false;
}

SCSICommandInquiry::SCSICommandInquiry() : SCSICommand(scsiInquiry, ddIn, cdb6)
{
    setAllocationLength(defaultAllocationLength);
}

bool SCSICommandInquiry::setAllocationLength(uint16_t length)
{
    if (!setBufferSize(length))
        return false;
    setCDBU16(3, length);
    return true;
}

void SCSICommandInquiry::setPageCode(uint8_t page)
{
    setCDBByte(2, page);
    setCDBBits(1, 0, 0, page != 0 ? 1 : 0);
}

SCSICommandReadMediaSerialNumber::SCSICommandReadMediaSerialNumber()
    : SCSICommand(scsiReadMediaSerialNumber, ddIn, cdb12)
{
    constexpr uint8_t serviceAction = 0x01;
    setCDBBits(1, 0, 4, serviceAction);
    setAllocationLength(defaultAllocationLength);
}

bool SCSICommandReadMediaSerialNumber::setAllocationLength(uint32_t length)
{
    if (!setBufferSize(length))
        return false;
    setCDBU32(6, length);
    return true;
}

std::vector<uint8_t> SCSICommandReadMediaSerialNumber::serialNumber() const
{
    constexpr size_t headerSize = 4;
    if (getSense().FStatus != ssGood || getBufferSize() < headerSize)
        return {};
    const uint8_t* data = getBuffer();
    const uint64_t length = uint64_t{data[0]} << 24 | uint64_t{data[1]} << 16 | uint64_t{data[2]} << 8 | data[3];
    const size_t available = getBufferSize() - headerSize;
    return std::vector<uint8_t>(data + headerSize, data + headerSize + std::min<uint64_t>(length, available));
}

} // namespace DevOp
