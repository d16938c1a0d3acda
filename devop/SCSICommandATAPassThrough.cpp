#include "devop/SCSICommandATAPassThrough.h"

namespace DevOp
{

namespace
{
// Byte 1: the protocol field (bits 1-4) and EXTEND (bit 0).
constexpr uint8_t protocolNonData = 3 << 1;
constexpr uint8_t protocolPIOIn = 4 << 1;
constexpr uint8_t protocolPIOOut = 5 << 1;
constexpr uint8_t protocolDeviceReset = 9 << 1;
constexpr uint8_t protocolUDMAIn = 10 << 1;
constexpr uint8_t protocolUDMAOut = 11 << 1;
constexpr uint8_t extendBit = 0x01;

// Byte 2: CK_COND, T_DIR (from the device), BYT_BLOK, T_LENGTH.
constexpr uint8_t checkCondition = 0x20;
constexpr uint8_t fromDevice = 0x08;
constexpr uint8_t blocks = 0x04;
constexpr uint8_t lengthInCount = 0x02;
constexpr uint8_t lengthInTransferUnit = 0x03;
} // namespace

SCSICommandATAPassThrough::SCSICommandATAPassThrough(ATACommand& command)
    : SCSICommandATAWrapper(command, scsiATAPassThrough16, cdb16)
{
}

void SCSICommandATAPassThrough::prepare()
{
    ATACommand& a = FATACommand;
    setTimeout(a.getTimeout());

    uint8_t protocol = 0;
    uint8_t transfer = 0;
    // The length is in the sector count field unless the buffer holds a
    // different number of sectors than the count register asks for.
    const uint8_t length = a.getBufferSectors() != a.getTFCount() ? lengthInTransferUnit : lengthInCount;
    switch (a.getDataDirection())
    {
    case ddOut:
        protocol = a.isDMA() ? protocolUDMAOut : protocolPIOOut;
        transfer = blocks | length;
        break;
    case ddIn:
        protocol = a.isDMA() ? protocolUDMAIn : protocolPIOIn;
        transfer = fromDevice | blocks | length;
        break;
    default:
        protocol = a.getCommandCode() == ataDeviceReset ? protocolDeviceReset : protocolNonData;
        transfer = checkCondition | blocks;
        break;
    }
    if (FDirectRoute)
        transfer |= checkCondition;
    if (a.is48Bit())
        protocol |= extendBit;

    setCDBByte(1, protocol);
    setCDBByte(2, transfer);
    // A 28-bit command sends no high-order bytes, whatever its previous block holds.
    const ATACommand::Registers none{};
    const ATACommand::Registers& previous = a.is48Bit() ? a.FInPrevious : none;
    const ATACommand::Registers& current = a.FInCurrent;
    setCDBByte(3, previous[ATACommand::regFeatures]);
    setCDBByte(4, current[ATACommand::regFeatures]);
    setCDBByte(5, previous[ATACommand::regCount]);
    setCDBByte(6, current[ATACommand::regCount]);
    setCDBByte(7, previous[ATACommand::regLBALow]);
    setCDBByte(8, current[ATACommand::regLBALow]);
    setCDBByte(9, previous[ATACommand::regLBAMid]);
    setCDBByte(10, current[ATACommand::regLBAMid]);
    setCDBByte(11, previous[ATACommand::regLBAHigh]);
    setCDBByte(12, current[ATACommand::regLBAHigh]);
    setCDBByte(13, current[ATACommand::regDevice]);
    setCDBByte(14, current[ATACommand::regCommand]);
    setCDBByte(15, 0);
    prepareBuffer();
}

void SCSICommandATAPassThrough::executionCompleted()
{
    completeATACommand({.consumesRecoveredError = true, .registersWithAnyKey = FDirectRoute,
                        .noSenseLevel = Log::levDebug});
}

SCSICommandATAPassThroughCC::SCSICommandATAPassThroughCC(ATACommand& command)
    : SCSICommandATAWrapper(command, scsiPseudoATAPassThrough, cdb10)
{
}

void SCSICommandATAPassThroughCC::prepare()
{
    const ATACommand::Registers& current = FATACommand.FInCurrent;
    setCDBByte(1, 0);
    for (size_t i = 0; i < current.size(); ++i)
        setCDBByte(2 + i, current[i]);
    setCDBByte(9, 0);
    prepareBuffer();
}

void SCSICommandATAPassThroughCC::executionCompleted()
{
    completeATACommand({.consumesRecoveredError = false, .registersWithAnyKey = false,
                        .noSenseLevel = Log::levWarning});
}

} // namespace DevOp
