#pragma once

#include "devop/ATACommand.h"
#include "devop/SCSICommand.h"

#include "core/LogLevel.h"

namespace DevOp
{

// A SCSI command that carries an ATA command (not owned: it must outlive the
// wrapper) and hands the ATA answer back to it.
class SCSICommandATAWrapper : public SCSICommand
{
public:
    // What the ATA command's status reads when the SCSI layer failed it
    // without returning its registers: BSY and ERR.
    static constexpr uint8_t failedStatus = 0x81;

    void describe(ObjectDescriber& d) const override;
    void executionFailed() override;


protected:
    SCSICommandATAWrapper(ATACommand& command, ESCSICommandCode code, ECDBSize cdbSize);

    // Sizes the data buffer to the ATA command's and copies its data out.
    void prepareBuffer();
    struct AnswerForm
    {
        // A CHECK CONDITION with RECOVERED ERROR is the normal answer of a
        // command sent with CK_COND.
        bool consumesRecoveredError;
        // ATA registers in the sense count whatever the sense key.
        bool registersWithAnyKey;
        // How worth noting an answer without any sense is.
        Log::Level noSenseLevel;
    };

    // Gives the ATA command its registers (or the failed status) from the
    // sense, copies data in and releases the buffer.
    void completeATACommand(const AnswerForm& form);

    ATACommand& FATACommand;

private:
    void failATACommand(const char* why);
    void takeRegisters();
};

} // namespace DevOp
