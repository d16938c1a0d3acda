#pragma once

#include "devop/AlignedBuffer.h"
#include "devop/CommandTypes.h"
#include "devop/Operation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace DevOp
{

// One ATA command: the task file to send, how it travels, its data buffer and,
// after a send, the registers that came back.
class ATACommand : public IOCTLOperation
{
public:
    // Positions inside a 7-byte register block. Input blocks hold features ...
    // command, output blocks error ... status.
    enum ERegister : size_t
    {
        regFeatures = 0,
        regError = 0,
        regCount = 1,
        regLBALow = 2,
        regLBAMid = 3,
        regLBAHigh = 4,
        regDevice = 5,
        regCommand = 6,
        regStatus = 6,
    };
    using Registers = std::array<uint8_t, 7>;

    static constexpr uint8_t statusERR = 0x01;
    static constexpr uint8_t statusDF = 0x20;
    static constexpr uint8_t deviceSlaveBit = 0x10;
    static constexpr size_t sectorSize = 512;

    ATACommand(EATACommandCode code, bool requiresDRDY, EDataDirection direction, bool is48Bit, bool isDMA);

    void describe(ObjectDescriber& d) const override;
    virtual bool queryFlag() const = 0;
    // The command name and the master/slave number: "IDENTIFY DEVICE (MS 1)".
    virtual void printName(std::ostream& out) const;
    std::string printedName() const;

    // Sector count and LBA in the register form of the command (28 or 48 bit);
    // a value that does not fit is refused with a warning and changes nothing.
    bool setTFCount(uint16_t count);
    bool setTFLBA(uint64_t lba);
    uint16_t getTFCount() const;
    uint64_t getTFLBA() const;
    uint16_t getResultCount() const;
    uint64_t getResultLBA() const;

    uint8_t getStatus() const { return FOutCurrent[regStatus]; }
    bool hasError() const { return (getStatus() & statusERR) != 0; }
    bool hasDeviceFault() const { return (getStatus() & statusDF) != 0; }
    // The error register, 0 unless the status reports an error.
    uint8_t getError() const { return hasError() ? FOutCurrent[regError] : 0; }

    // Also sets the device register's slave bit for msSlave and clears it otherwise.
    void setMasterSlave(EATAMasterSlave value);
    EATAMasterSlave getMasterSlave() const { return FMasterSlave; }
    // Bits 5-7 of the device register.
    void setDeviceHighBits(uint8_t bits);
    uint8_t getDeviceHighBits() const;

    // Resizes the data buffer to whole sectors, keeping its content up to the
    // smaller size. When memory runs out the old buffer stays and false is returned.
    bool setBufferSectors(uint16_t sectors);
    uint16_t getBufferSectors() const { return FBufferSectors; }
    size_t getBufferSize() const { return FBuffer.size(); }
    uint8_t* getBuffer() { return FBuffer.data(); }
    const uint8_t* getBuffer() const { return FBuffer.data(); }

    const char* getName() const;
    EATACommandCode getCommandCode() const { return FCommandCode; }
    bool requiresDRDY() const { return FRequiresDRDY; }
    EDataDirection getDataDirection() const { return FDataDirection; }
    bool is48Bit() const { return F48Bit; }
    bool isDMA() const { return FDMA; }
    uint32_t getTimeout() const { return FTimeout; }
    void setTimeout(uint32_t seconds) { FTimeout = seconds; }

    // The task file. Only the current block's command byte is sent; the
    // previous blocks carry the high-order bytes of the 48-bit form.
    Registers FInCurrent{};
    Registers FInPrevious{};
    Registers FOutCurrent{};
    Registers FOutPrevious{};

private:
    EATACommandCode FCommandCode;
    bool FRequiresDRDY;
    EDataDirection FDataDirection;
    bool F48Bit;
    bool FDMA;
    uint32_t FTimeout = 10; // seconds
    EATAMasterSlave FMasterSlave = msUndefined;
    AlignedBuffer FBuffer;
    uint16_t FBufferSectors = 0;
};

// IDENTIFY DEVICE: 28-bit PIO data in, one 512-byte sector of 256
// little-endian words, with its buffer and sector count already set.
class ATACommandIdentifyDevice : public ATACommand
{
public:
    ATACommandIdentifyDevice();
    bool queryFlag() const override { return true; }
};

// A SMART subcommand (feature register), with the signature the device
// expects in LBA mid and high.
class ATACommandSMART : public ATACommand
{
public:
    enum EFeature : uint8_t
    {
        smartReadData = 0xD0,
        smartReadThresholds = 0xD1,
        smartEnableOperations = 0xD8,
        smartReturnStatus = 0xDA,
    };
    static constexpr uint8_t signatureMid = 0x4F;
    static constexpr uint8_t signatureHigh = 0xC2;
    // RETURN STATUS answers with this pair when a threshold is exceeded.
    static constexpr uint8_t exceededMid = 0xF4;
    static constexpr uint8_t exceededHigh = 0x2C;

    // Reading subcommands get a one-sector buffer and count.
    ATACommandSMART(uint8_t feature, EDataDirection direction);
    bool queryFlag() const override { return false; }
};

} // namespace DevOp
