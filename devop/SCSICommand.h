#pragma once

#include "devop/AlignedBuffer.h"
#include "devop/CommandTypes.h"
#include "devop/Operation.h"
#include "devop/SCSISense.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace DevOp
{

// One SCSI command: its command descriptor block, direction, timeout and data
// buffer, and after a send the sense that came back.
class SCSICommand : public IOCTLOperation
{
public:
    static constexpr size_t maximumCDBSize = 32;

    SCSICommand(ESCSICommandCode code, EDataDirection direction, ECDBSize cdbSize);

    void describe(ObjectDescriber& d) const override;
    virtual void printName(std::ostream& out) const;
    std::string printedName() const;
    const char* getName() const;

    // 6, 10, 12, 16 or 32; 0 for an unknown size class.
    uint8_t getCDBSize() const;

    // Accessors inside the CDB: reads outside it give 0, writes outside it
    // change nothing. Multi-byte values are big-endian.
    uint8_t getCDBByte(size_t index) const;
    void setCDBByte(size_t index, uint8_t value);
    uint16_t getCDBU16(size_t index) const;
    uint32_t getCDBU32(size_t index) const;
    uint64_t getCDBU64(size_t index) const;
    void setCDBU16(size_t index, uint16_t value);
    void setCDBU32(size_t index, uint32_t value);
    void setCDBU64(size_t index, uint64_t value);
    // Bit i (first <= i <= last) is bit i % 8 of byte index + i / 8; the
    // result's bit (i - first) is that bit. At most 64 bits are taken.
    uint64_t getCDBBits(size_t index, unsigned first, unsigned last) const;
    void setCDBBits(size_t index, unsigned first, unsigned last, uint64_t value);
    const uint8_t* getCDB() const { return FCDB.data(); }

    // Resizes the data buffer, keeping its content up to the smaller size.
    // When memory runs out the old buffer stays and false is returned.
    bool setBufferSize(uint32_t bytes);
    uint32_t getBufferSize() const { return static_cast<uint32_t>(FBuffer.size()); }
    uint8_t* getBuffer() { return FBuffer.data(); }
    const uint8_t* getBuffer() const { return FBuffer.data(); }

    ESCSICommandCode getCommandCode() const { return FCommandCode; }
    EDataDirection getDataDirection() const { return FDataDirection; }
    uint32_t getTimeout() const { return FTimeout; }
    void setTimeout(uint32_t seconds) { FTimeout = seconds; }

    const SCSISense& getSense() const { return FSense; }
    void setSense(const SCSISense& sense) { FSense = sense; }

protected:
    SCSISense FSense;
    uint32_t FTimeout = 4; // seconds

private:
    bool fits(size_t index, size_t length) const { return index <= getCDBSize() && length <= getCDBSize() - index; }

    std::array<uint8_t, maximumCDBSize> FCDB{};
    ESCSICommandCode FCommandCode;
    EDataDirection FDataDirection;
    ECDBSize FCDBSize;
    AlignedBuffer FBuffer;
};

// Standard INQUIRY: 6-byte CDB, data in, allocation length and buffer of 1024.
class SCSICommandInquiry : public SCSICommand
{
public:
    static constexpr uint16_t defaultAllocationLength = 1024;

    SCSICommandInquiry();

    // CDB bytes 3-4 and the buffer size.
    bool setAllocationLength(uint16_t length);
    // CDB byte 2, with EVPD set for any page but 0.
    void setPageCode(uint8_t page);
    uint8_t getPageCode() const { return getCDBByte(2); }
};

// READ MEDIA SERIAL NUMBER: 12-byte CDB, data in. The answer is a 4-byte
// big-endian serial length followed by the serial's bytes.
class SCSICommandReadMediaSerialNumber : public SCSICommand
{
public:
    static constexpr uint32_t defaultAllocationLength = 1024;

    SCSICommandReadMediaSerialNumber();

    // CDB bytes 6-9 and the buffer size.
    bool setAllocationLength(uint32_t length);
    // The serial's bytes as far as the buffer holds them; empty unless the
    // device answered with GOOD status.
    std::vector<uint8_t> serialNumber() const;
};

} // namespace DevOp
