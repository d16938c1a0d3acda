#include "devop/ATACommand.h"

#include "core/Log.h"
#include "devop/ATANames.h"

#include <sstream>

namespace DevOp
{

ATACommand::ATACommand(EATACommandCode code, bool requiresDRDY, EDataDirection direction, bool is48Bit, bool isDMA)
    : IOCTLOperation(otATA), FCommandCode(code), FRequiresDRDY(requiresDRDY), FDataDirection(direction),
      F48Bit(is48Bit), FDMA(isDMA)
{
    FInCurrent[regCommand] = static_cast<uint8_t>(code & 0xFF);
    FInCurrent[regDevice] &= static_cast<uint8_t>(~deviceSlaveBit);
}

void ATACommand::describe(ObjectDescriber& d) const
{
    d.field("Name", getName());
    d.field("FCommandCode", FCommandCode);
    d.field("FRequiresDRDY", FRequiresDRDY);
    d.field("FDataDirection", FDataDirection);
    d.field("F48Bit", F48Bit);
    d.field("FDMA", FDMA);
    d.field("FTimeout", FTimeout);
    d.field("FMasterSlave", FMasterSlave);
}

void ATACommand::printName(std::ostream& out) const
{
    out << getName() << " (MS " << static_cast<int>(FMasterSlave) << ")";
}

std::string ATACommand::printedName() const
{
    std::ostringstream out;
    printName(out);
    return out.str();
}

const char* ATACommand::getName() const
{
    return ATACommandName(FCommandCode);
}

bool ATACommand::setTFCount(uint16_t count)
{
    if (F48Bit)
    {
        FInCurrent[regCount] = static_cast<uint8_t>(count & 0xFF);
        // Assigned, not OR-ed: a second count must not keep bits of the first.
        FInPrevious[regCount] = static_cast<uint8_t>(count >> 8);
        return true;
    }
    if (count > 0xFF)
    {
        LOG_OBJECT(Log::levWarning, "DevOp::ATACommand::setTFCount")
            << "Attempt to set SectorCount to " << static_cast<unsigned>(count) << " - Doesn't fit in 8 bits";
        return false;
    }
    FInCurrent[regCount] = static_cast<uint8_t>(count);
    return true;
}

bool ATACommand::setTFLBA(uint64_t lba)
{
    const unsigned bits = F48Bit ? 48 : 28;
    if (lba >= (uint64_t{1} << bits))
    {
        LOG_OBJECT(Log::levWarning, "DevOp::ATACommand::setTFLBA")
            << "Attempt to set LBA to " << lba << " - Doesn't fit in " << bits << " bits";
        return false;
    }
    FInCurrent[regLBALow] = static_cast<uint8_t>(lba);
    FInCurrent[regLBAMid] = static_cast<uint8_t>(lba >> 8);
    FInCurrent[regLBAHigh] = static_cast<uint8_t>(lba >> 16);
    if (F48Bit)
    {
        FInPrevious[regLBALow] = static_cast<uint8_t>(lba >> 24);
        FInPrevious[regLBAMid] = static_cast<uint8_t>(lba >> 32);
        FInPrevious[regLBAHigh] = static_cast<uint8_t>(lba >> 40);
    }
    else
    {
        FInCurrent[regDevice] =
            static_cast<uint8_t>((FInCurrent[regDevice] & 0xF0) | ((lba >> 24) & 0x0F));
    }
    return true;
}

namespace
{
uint16_t countOf(const ATACommand::Registers& current, const ATACommand::Registers& previous, bool is48Bit)
{
    uint16_t count = current[ATACommand::regCount];
    if (is48Bit)
        count = static_cast<uint16_t>(count | (previous[ATACommand::regCount] << 8));
    return count;
}

uint64_t lbaOf(const ATACommand::Registers& current, const ATACommand::Registers& previous, bool is48Bit)
{
    uint64_t lba = uint64_t{current[ATACommand::regLBALow]} | uint64_t{current[ATACommand::regLBAMid]} << 8 |
                   uint64_t{current[ATACommand::regLBAHigh]} << 16;
    if (is48Bit)
        lba |= uint64_t{previous[ATACommand::regLBALow]} << 24 | uint64_t{previous[ATACommand::regLBAMid]} << 32 |
               uint64_t{previous[ATACommand::regLBAHigh]} << 40;
    else
        lba |= uint64_t{current[ATACommand::regDevice] & 0x0Fu} << 24;
    return lba;
}
} // namespace

uint16_t ATACommand::getTFCount() const
{
    return countOf(FInCurrent, FInPrevious, F48Bit);
}

uint64_t ATACommand::getTFLBA() const
{
    return lbaOf(FInCurrent, FInPrevious, F48Bit);
}

uint16_t ATACommand::getResultCount() const
{
    return countOf(FOutCurrent, FOutPrevious, F48Bit);
}

uint64_t ATACommand::getResultLBA() const
{
    return lbaOf(FOutCurrent, FOutPrevious, F48Bit);
}

void ATACommand::setMasterSlave(EATAMasterSlave value)
{
    FMasterSlave = value;
    FInCurrent[regDevice] &= static_cast<uint8_t>(~deviceSlaveBit);
    if (value == msSlave)
        FInCurrent[regDevice] |= deviceSlaveBit;
}

void ATACommand::setDeviceHighBits(uint8_t bits)
{
    FInCurrent[regDevice] = static_cast<uint8_t>((FInCurrent[regDevice] & 0x1F) | (bits & 0xE0));
}

uint8_t ATACommand::getDeviceHighBits() const
{
    return FInCurrent[regDevice] & 0xE0;
}

bool ATACommand::setBufferSectors(uint16_t sectors)
{
    if (sectors == FBufferSectors)
        return true;
    if (!FBuffer.resize(size_t{sectors} * sectorSize))
    {
        LOG_OBJECT(Log::levError, "DevOp::ATACommand::setBufferSectors")
            << "cannot allocate " << static_cast<unsigned>(sectors) << " sectors; the buffer keeps "
            << static_cast<unsigned>(FBufferSectors);
        return false;
    }
    FBufferSectors = sectors;
    return true;
}

ATACommandIdentifyDevice::ATACommandIdentifyDevice() : ATACommand(ataIdentifyDevice, true, ddIn, false, false)
{
    setBufferSectors(1);
    setTFCount(1);
}

ATACommandSMART::ATACommandSMART(uint8_t feature, EDataDirection direction)
    : ATACommand(ataSMART, true, direction, false, false)
{
    FInCurrent[regFeatures] = feature;
    FInCurrent[regLBAMid] = signatureMid;
    FInCurrent[regLBAHigh] = signatureHigh;
    if (direction != ddNone)
    {
        setBufferSectors(1);
        setTFCount(1);
    }
}

} // namespace DevOp
