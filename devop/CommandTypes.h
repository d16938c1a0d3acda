#pragma once

#include <cstdint>

namespace DevOp
{

enum EOperationType : int32_t
{
    otATA = 0,
    otSCSI = 1,
};

enum EDataDirection : int32_t
{
    ddNone = 0,
    ddOut = 1, // to the device
    ddIn = 2,  // from the device
};

// Which of the two devices behind a two-device bridge a command is for.
enum EATAMasterSlave : int32_t
{
    msUndefined = 0,
    msMaster = 1,
    msSlave = 2,
};

enum EATACommandCode : int32_t
{
    ataDataSetManagement = 0x06,
    ataDeviceReset = 0x08,
    ataReadSectors = 0x20,
    ataReadSectorsExt = 0x24,
    ataReadDMAExt = 0x25,
    ataReadMultipleExt = 0x29,
    ataReadLogExt = 0x2F,
    ataWriteSectors = 0x30,
    ataVendorEnableAutoPreformat = 0x31,
    ataWriteSectorsExt = 0x34,
    ataWriteDMAExt = 0x35,
    ataWriteMultipleExt = 0x39,
    ataReadLogDMAExt = 0x47,
    ataDataSetManagementIntel = 0x84,
    ataExecuteDeviceDiagnostic = 0x90,
    ataDownloadMicrocode = 0x92,
    ataDownloadMicrocodeDMA = 0x93,
    ataIdentifyPacketDevice = 0xA1,
    ataSMART = 0xB0,
    ataSanitize = 0xB4,
    ataReadMultiple = 0xC4,
    ataWriteMultiple = 0xC5,
    ataReadDMA = 0xC8,
    ataWriteDMA = 0xCA,
    ataSMARTWriteLog = 0xD6, // the SMART feature code of SMART WRITE LOG
    ataVendorSpecificEnable = 0xE0,
    ataIdentifyDevice = 0xEC,
    ataSecurityErasePrepare = 0xF3,
    ataSecurityEraseUnit = 0xF4,
};

enum ECDBSize : int32_t
{
    cdb6 = 0,
    cdb10 = 1,
    cdb12 = 2,
    cdb16 = 3,
    cdb32 = 4,
};

enum ESCSICommandCode : int32_t
{
    scsiRequestSense = 0x03,
    scsiInquiry = 0x12,
    scsiRead10 = 0x28,
    scsiWrite10 = 0x2A,
    scsiATAPassThrough16 = 0x85,
    scsiATAPassThrough12 = 0xA1,
    scsiReadMediaSerialNumber = 0xAB, // service action 01h of SERVICE ACTION IN (12)
    scsiPseudoATAPassThrough = 0xCC,
    scsiProgradeCmd56 = 0xD1,
};

enum ESCSIStatus : int32_t
{
    ssGood = 0x00,
    ssCheckCondition = 0x02,
    ssConditionMet = 0x04,
    ssBusy = 0x08,
    ssIntermediate = 0x10,
    ssIntermediateConditionMet = 0x14,
    ssReservationConflict = 0x18,
    ssCommandTerminated = 0x22,
    ssQueueFull = 0x28,
    ssACAActive = 0x30,
    ssTaskAborted = 0x40,
};

enum ESCSISenseKey : int32_t
{
    skNoSense = 0x0,
    skRecoveredError = 0x1,
    skNotReady = 0x2,
    skMediumError = 0x3,
    skHardwareError = 0x4,
    skIllegalRequest = 0x5,
    skUnitAttention = 0x6,
    skDataProtect = 0x7,
    skBlankCheck = 0x8,
    skVendorSpecific = 0x9,
    skCopyAborted = 0xA,
    skAbortedCommand = 0xB,
    skVolumeOverflow = 0xD,
    skMiscompare = 0xE,
};

enum ESCSISenseResponse : int32_t
{
    srCurrentFixed = 0x70,
    srDeferredFixed = 0x71,
    srCurrentDescriptor = 0x72,
    srDeferredDescriptor = 0x73,
    srVendorSpecific = 0x7F,
};

enum ESCSISenseDataDescriptorType : int32_t
{
    sddInformation = 0,
    sddCommandSpecific = 1,
    sddSenseKeySpecific = 2,
    sddFieldReplaceableUnit = 3,
    sddATAStatusReturn = 9,
    // The last of the types the standard defines (microcode activation);
    // the ones this side of it carry nothing decoded here.
    sddLastStandard = 0x0F,
    sddNone = 255,
};

} // namespace DevOp
