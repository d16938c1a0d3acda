#include "devop/SCSINames.h"

namespace DevOp
{

const char* SCSICommandName(ESCSICommandCode code)
{
    switch (code)
    {
    case scsiRequestSense: return "REQUEST SENSE";
    case scsiInquiry: return "INQUIRY";
    case scsiRead10: return "READ(10)";
    case scsiWrite10: return "WRITE(10)";
    case scsiATAPassThrough16: return "ATA PASS THROUGH 16";
    case scsiATAPassThrough12: return "ATA PASS THROUGH 12";
    case scsiReadMediaSerialNumber: return "READ MEDIA SERIAL NUMBER";
    case scsiPseudoATAPassThrough: return "PSEUDO ATA PASSTHROUGH";
    case scsiProgradeCmd56: return "PROGRADE CMD56";
    }
    return "<UNKNOWN>";
}

const char* SCSIStatusName(ESCSIStatus status)
{
    switch (status)
    {
    case ssGood: return "OK";
    case ssCheckCondition: return "CHECK CONDITION";
    case ssConditionMet: return "CONDITION MET";
    case ssBusy: return "BUSY";
    case ssIntermediate: return "INTERMEDIATE";
    case ssIntermediateConditionMet: return "INTERMEDIATE CONDITION MET";
    case ssReservationConflict: return "RESERVATION CONFLICT";
    case ssCommandTerminated: return "COMMAND TERMINATED";
    case ssQueueFull: return "QUEUE FULL";
    case ssACAActive: return "ACA ACTIVE";
    case ssTaskAborted: return "TASK ABORTED";
    }
    return "<UNKNOWN>";
}

const char* SCSISenseKeyName(ESCSISenseKey key)
{
    switch (key)
    {
    case skNoSense: return "NO SENSE";
    case skRecoveredError: return "RECOVERED ERROR";
    case skNotReady: return "NOT READY";
    case skMediumError: return "MEDIUM ERROR";
    case skHardwareError: return "HARDWARE ERROR";
    case skIllegalRequest: return "ILLEGAL REQUEST";
    case skUnitAttention: return "UNIT ATTENTION";
    case skDataProtect: return "DATA PROTECT";
    case skBlankCheck: return "BLANK CHECK";
    case skVendorSpecific: return "VENDOR SPECIFIC";
    case skCopyAborted: return "COPY ABORTED";
    case skAbortedCommand: return "ABORTED COMMAND";
    case skVolumeOverflow: return "VOLUME OVERFLOW";
    case skMiscompare: return "MISCOMPARE";
    }
    return "<UNKNOWN>";
}

const char* SCSISenseResponseName(ESCSISenseResponse response)
{
    switch (response)
    {
    case srCurrentFixed: return "CURRENT FIXED";
    case srDeferredFixed: return "DEFERRED FIXED";
    case srCurrentDescriptor: return "CURRENT DESCRIPTOR";
    case srDeferredDescriptor: return "DEFERRED DESCRIPTOR";
    case srVendorSpecific: return "VENDOR SPECIFIC";
    }
    return "<UNKNOWN>";
}

std::ostream& operator<<(std::ostream& out, ESCSICommandCode code)
{
    return out << SCSICommandName(code);
}

std::ostream& operator<<(std::ostream& out, ESCSIStatus status)
{
    return out << SCSIStatusName(status);
}

std::ostream& operator<<(std::ostream& out, ESCSISenseKey key)
{
    return out << SCSISenseKeyName(key);
}

std::ostream& operator<<(std::ostream& out, ESCSISenseResponse response)
{
    return out << SCSISenseResponseName(response);
}

} // namespace DevOp
