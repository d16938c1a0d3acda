#pragma once

#include "devop/SCSICommandATAWrapper.h"

namespace DevOp
{

// The standard ATA PASS-THROUGH (16) of the SCSI/ATA translation.
class SCSICommandATAPassThrough : public SCSICommandATAWrapper
{
public:
    explicit SCSICommandATAPassThrough(ATACommand& command);

    // The direct ATA route to a disk on the kernel's own ATA layer: asks for
    // the registers of every command (CK_COND), since they have no other way
    // back, and takes them from the sense whatever its key, so that an ATA
    // error shows its real status and error registers.
    void setDirectRoute(bool direct) { FDirectRoute = direct; }

    void prepare() override;
    void executionCompleted() override;

private:
    bool FDirectRoute = false;
};

// The vendor form with opcode 0xCC and a 10-byte CDB of the current registers.
class SCSICommandATAPassThroughCC : public SCSICommandATAWrapper
{
public:
    explicit SCSICommandATAPassThroughCC(ATACommand& command);

    void prepare() override;
    void executionCompleted() override;
};

} // namespace DevOp
