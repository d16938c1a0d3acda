#include "devop/SCSISense.h"

#include "core/HexText.h"
#include "core/Log.h"
#include "devop/SCSINames.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace DevOp
{

namespace
{
constexpr size_t fixedSize = 18;
constexpr size_t descriptorHeaderSize = 8;
constexpr size_t ataReturnLength = 12;
constexpr size_t senseKeySpecificMinimumLength = 5; // up to byte 6 of the descriptor
constexpr uint8_t ascATAInformationAvailable = 0x00;
constexpr uint8_t ascqATAInformationAvailable = 0x1D;

std::string upperHexByte(uint8_t value)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "0x%02X", static_cast<unsigned>(value));
    return digits;
}
} // namespace

SCSISense::SCSISense(uint8_t status, const uint8_t* bytes, size_t length)
    : FStatus(static_cast<ESCSIStatus>(status))
{
    if (bytes && length != 0)
    {
        FData.assign(bytes, bytes + length);
        decode();
    }
}

void SCSISense::decode()
{
    FDecoded = true;
    if (FData.empty())
        return;
    switch (FData[0] & 0x7F)
    {
    case srDeferredFixed:
        FDeferred = true;
        [[fallthrough]];
    case srCurrentFixed:
        decodeFixedSenseData();
        break;
    case srDeferredDescriptor:
        FDeferred = true;
        [[fallthrough]];
    case srCurrentDescriptor:
        decodeDescriptorSenseData();
        break;
    default:
        FDecoded = false;
        break;
    }
}

void SCSISense::decodeFixedSenseData()
{
    const size_t n = FData.size();
    if (n < fixedSize)
    {
        FDecoded = false;
        LOG_OBJECT(Log::levError, "DevOp::SCSISense::decodeFixedSenseData")
            << "Fixed sense data too short: " << static_cast<unsigned>(n) << " bytes";
        return;
    }
    FResponse = static_cast<ESCSISenseResponse>(FData[0] & 0x7F);
    FValid = (FData[0] & 0x80) != 0;
    FKey = static_cast<ESCSISenseKey>(FData[2] & 0x0F);
    FFilemark = (FData[2] & 0x80) != 0;
    FEOM = (FData[2] & 0x40) != 0;
    FILI = (FData[2] & 0x20) != 0;
    FASC = FData[12];
    FASCQ = FData[13];
    FAdditionalLength = FData[7];
    FSKSV = (FData[15] & 0x80) != 0;
    FSenseKeySpecific = {static_cast<uint8_t>(FData[15] & 0x7F), FData[16], FData[17]};

    if (FAdditionalLength != 0)
    {
        const size_t expected = static_cast<size_t>(FAdditionalLength) + 8;
        if (n < expected)
            LOG_OBJECT(Log::levError, "DevOp::SCSISense::decodeFixedSenseData")
                << "Sense data too short, expected " << static_cast<unsigned>(expected) << ", provided "
                << static_cast<unsigned>(n);
        // Bytes past the sense's own length are padding of the sense buffer.
        const size_t end = std::min(n, expected);
        if (end > fixedSize)
            FAdditionalBytes.assign(FData.begin() + fixedSize, FData.begin() + static_cast<ptrdiff_t>(end));
    }

    if (FASC == ascATAInformationAvailable && FASCQ == ascqATAInformationAvailable)
        decodeFixedATAReturn();
}

// A SAT layer that answers in fixed form (Linux does unless descriptor sense
// is switched on) puts error, status, device and count (7:0) into the
// information field and LBA (23:0) into the command-specific field. The
// high-order bytes of a 48-bit answer have no place there.
void SCSISense::decodeFixedATAReturn()
{
    FATACurrent[ATACommand::regError] = FData[3];
    FATACurrent[ATACommand::regStatus] = FData[4];
    FATACurrent[ATACommand::regDevice] = FData[5];
    FATACurrent[ATACommand::regCount] = FData[6];
    FATACurrent[ATACommand::regLBALow] = FData[9];
    FATACurrent[ATACommand::regLBAMid] = FData[10];
    FATACurrent[ATACommand::regLBAHigh] = FData[11];
    FATAReturn = true;
}

void SCSISense::decodeDescriptorSenseData()
{
    const size_t n = FData.size();
    if (n < descriptorHeaderSize)
    {
        FDecoded = false;
        LOG_OBJECT(Log::levError, "DevOp::SCSISense::decodeDescriptorSenseData")
            << "Descriptor sense data too short: " << static_cast<unsigned>(n) << " bytes";
        return;
    }
    FResponse = static_cast<ESCSISenseResponse>(FData[0] & 0x7F);
    FKey = static_cast<ESCSISenseKey>(FData[1] & 0x0F);
    FASC = FData[2];
    FASCQ = FData[3];
    FAdditionalLength = FData[7];

    const size_t end = static_cast<size_t>(FAdditionalLength) + descriptorHeaderSize;
    if (n < end)
    {
        LOG_OBJECT(Log::levError, "DevOp::SCSISense::decodeDescriptorSenseData")
            << "Additional sense data too short: " << FAdditionalLength << " expected, "
            << static_cast<unsigned>(n - descriptorHeaderSize) << " provided";
        return;
    }
    size_t position = descriptorHeaderSize;
    while (position < end && decodeDescriptor(position, end))
    {
    }
}

bool SCSISense::decodeDescriptor(size_t& position, size_t end)
{
    const size_t p = position;
    if (p + 1 >= end)
        return false;
    const size_t length = FData[p + 1];
    if (end < p + length + 2)
    {
        LOG_OBJECT(Log::levError, "DevOp::SCSISense::decodeDescriptor")
            << "Sense data at " << static_cast<unsigned>(p) << " indicates " << static_cast<unsigned>(length)
            << " expected bytes, only " << static_cast<unsigned>(end - p - 2) << " available";
        return false;
    }
    const uint8_t type = FData[p];
    switch (type)
    {
    case sddSenseKeySpecific:
        if (length < senseKeySpecificMinimumLength)
        {
            LOG_OBJECT(Log::levError, "DevOp::SCSISense::decodeDescriptor")
                << "Sense key specific descriptor at " << static_cast<unsigned>(p) << " too short: "
                << static_cast<unsigned>(length) << " bytes";
            break;
        }
        FSKSV = (FData[p + 4] & 0x80) != 0;
        FSenseKeySpecific = {static_cast<uint8_t>(FData[p + 4] & 0x7F), FData[p + 5], FData[p + 6]};
        break;
    case sddATAStatusReturn:
        if (length != ataReturnLength)
        {
            LOG_OBJECT(Log::levError, "DevOp::SCSISense::decodeDescriptor")
                << "Unexpected length " << static_cast<unsigned>(length) << " of ATA return sense data";
            break;
        }
        FATACurrent[ATACommand::regError] = FData[p + 3];
        FATACurrent[ATACommand::regCount] = FData[p + 5];
        FATACurrent[ATACommand::regLBALow] = FData[p + 7];
        FATACurrent[ATACommand::regLBAMid] = FData[p + 9];
        FATACurrent[ATACommand::regLBAHigh] = FData[p + 11];
        FATACurrent[ATACommand::regDevice] = FData[p + 12];
        FATACurrent[ATACommand::regStatus] = FData[p + 13];
        if (FData[p + 2] & 0x01) // EXTEND
        {
            FATAPrevious[ATACommand::regCount] = FData[p + 4];
            FATAPrevious[ATACommand::regLBALow] = FData[p + 6];
            FATAPrevious[ATACommand::regLBAMid] = FData[p + 8];
            FATAPrevious[ATACommand::regLBAHigh] = FData[p + 10];
        }
        FATAReturn = true;
        break;
    default:
        // Real drives send the later standard types (progress indication,
        // user data segment referral, forwarded sense data ...) as well.
        if (type > sddLastStandard)
            LOG_OBJECT(Log::levError, "DevOp::SCSISense::decodeDescriptor")
                << "Unhandled sense data descriptor type " << static_cast<unsigned>(type);
        else if (type > sddATAStatusReturn)
            LOG_OBJECT(Log::levDebug, "DevOp::SCSISense::decodeDescriptor")
                << "Skipped sense data descriptor type " << static_cast<unsigned>(type);
        break;
    }
    position = p + length + 2;
    return true;
}

void SCSISense::clearDecodedFields()
{
    FStatus = ssGood;
    FResponse = static_cast<ESCSISenseResponse>(0);
    FKey = skNoSense;
    FASC = 0;
    FASCQ = 0;
    FDeferred = false;
    FDecoded = false;
    FValid = false;
    FFilemark = false;
    FEOM = false;
    FILI = false;
    FAdditionalLength = 0;
    FSKSV = false;
    FSenseKeySpecific = {};
    FDataDescriptorType = sddNone;
    FATACurrent = {};
    FATAPrevious = {};
    FATAReturn = false;
}

void SCSISense::toText(std::ostream& out) const
{
    const std::string dump = Utils::hexDump(FData.data(), FData.size(), false, false, ' ');
    if (!FDecoded)
    {
        out << "Not decoded: " << dump;
        return;
    }
    if (FData.empty())
    {
        out << "Empty sense data";
        return;
    }
    out << SCSISenseResponseName(FResponse) << " ASC " << upperHexByte(FASC) << " ASQ " << upperHexByte(FASCQ) << " SK "
        << SCSISenseKeyName(FKey) << " Data: " << dump;
}

std::string SCSISense::text() const
{
    std::ostringstream out;
    toText(out);
    return out.str();
}

void SCSISense::describe(ObjectDescriber& d) const
{
    d.field("FStatus", FStatus);
    d.field("FResponse", FResponse);
    d.field("FKey", FKey);
    d.field("FDataDescriptorType", FDataDescriptorType);
    d.field("ASC", upperHexByte(FASC));
    d.field("ASQ", upperHexByte(FASCQ));
}

} // namespace DevOp
