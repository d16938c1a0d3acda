#pragma once

#include "devop/ATACommand.h"
#include "devop/CommandTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class ObjectDescriber;

namespace DevOp
{

// What a SCSI command returned besides its data: the status byte and the
// sense bytes, decoded in fixed (0x70, 0x71) or descriptor (0x72, 0x73) form.
// A plain copyable value.
class SCSISense
{
public:
    // Empty: no bytes, counts as decoded.
    SCSISense() = default;
    // Stores the status and, when there are bytes, copies and decodes them.
    SCSISense(uint8_t status, const uint8_t* bytes, size_t length);

    // Decodes the bytes held, by their response code.
    void decode();
    void decodeFixedSenseData();
    void decodeDescriptorSenseData();
    // One descriptor at `position`, which it advances; false ends the walk.
    // `end` is where the sense's own length says its descriptors end.
    bool decodeDescriptor(size_t& position, size_t end);

    // "Empty sense data", the decoded fields and a hex dump, or "Not decoded: "
    // and the hex dump.
    void toText(std::ostream& out) const;
    std::string text() const;
    void describe(ObjectDescriber& d) const;

    // Whether the sense carried the registers of an ATA pass-through command,
    // as an ATA Status Return descriptor or in the fixed form's information
    // and command-specific fields.
    bool hasATAReturn() const { return FATAReturn; }

    // Forgets what was decoded once an ATA answer has been taken from it; the
    // sense bytes stay.
    void clearDecodedFields();

    std::vector<uint8_t> FData;
    ESCSIStatus FStatus = ssGood;
    ESCSISenseResponse FResponse = static_cast<ESCSISenseResponse>(0);
    ESCSISenseKey FKey = skNoSense;
    ESCSISenseDataDescriptorType FDataDescriptorType = sddNone;
    uint8_t FASC = 0;
    uint8_t FASCQ = 0;
    bool FDeferred = false;
    bool FDecoded = true;
    bool FValid = false;
    bool FFilemark = false;
    bool FEOM = false;
    bool FILI = false;
    int32_t FAdditionalLength = 0;
    bool FSKSV = false;
    std::array<uint8_t, 3> FSenseKeySpecific{};
    std::vector<uint8_t> FAdditionalBytes;
    ATACommand::Registers FATACurrent{};
    ATACommand::Registers FATAPrevious{};
    bool FATAReturn = false;

private:
    void decodeFixedATAReturn();
};

} // namespace DevOp
