#include "devop/ATANames.h"

#include "core/Log.h"

#include <cstdio>

namespace DevOp
{

const char* ATACommandName(EATACommandCode code)
{
    switch (code)
    {
    case ataDataSetManagement: return "DATA SET MANAGEMENT";
    case ataDeviceReset: return "DEVICE RESET";
    case ataReadSectors: return "READ SECTORS";
    case ataReadSectorsExt: return "READ SECTORS EXT";
    case ataReadDMAExt: return "READ DMA EXT";
    case ataReadMultipleExt: return "READ MULTIPLE EXT";
    case ataReadLogExt: return "READ LOG EXT";
    case ataWriteSectors: return "WRITE SECTORS";
    case ataVendorEnableAutoPreformat: return "VENDOR ENABLE AUTO PREFORMAT";
    case ataWriteSectorsExt: return "WRITE SECTORS EXT";
    case ataWriteDMAExt: return "WRITE DMA EXT";
    case ataWriteMultipleExt: return "WRITE MULTIPLE EXT";
    case ataReadLogDMAExt: return "READ LOG DMA EXT";
    case ataDataSetManagementIntel: return "DATA SET MANAGEMENT (INTEL)";
    case ataExecuteDeviceDiagnostic: return "EXECUTE DEVICE DIAGNOSTIC";
    case ataDownloadMicrocode: return "DOWNLOAD MICROCODE";
    case ataDownloadMicrocodeDMA: return "DOWNLOAD MICROCODE DMA";
    case ataIdentifyPacketDevice: return "IDENTIFY PACKET DEVICE";
    case ataSMART: return "SMART";
    case ataSanitize: return "SANITIZE";
    case ataReadMultiple: return "READ MULTIPLE";
    case ataWriteMultiple: return "WRITE MULTIPLE";
    case ataReadDMA: return "READ DMA";
    case ataWriteDMA: return "WRITE DMA";
    case ataSMARTWriteLog: return "SMART WRITE LOG";
    case ataVendorSpecificEnable: return "VENDOR SPECIFIC ENABLE";
    case ataIdentifyDevice: return "IDENTIFY DEVICE";
    case ataSecurityErasePrepare: return "SECURITY ERASE PREPARE";
    case ataSecurityEraseUnit: return "SECURITY ERASE UNIT";
    }
    return "<UNKNOWN>";
}

const char* ATAMajorVersionName(uint16_t word80)
{
    // The newest standard the device claims wins; bits above 8 are not named.
    static const struct
    {
        int bit;
        const char* name;
    } versions[] = {
        {8, "ATA8-ACS"}, {7, "ATA/ATAPI-7"}, {6, "ATA/ATAPI-6"},
        {5, "ATA/ATAPI-5"}, {4, "ATA/ATAPI-4"}, {3, "Obsolete"},
    };
    for (const auto& version : versions)
        if (word80 & (1u << version.bit))
            return version.name;
    return "Unknown";
}

const char* ATAMinorVersionName(uint16_t word81)
{
    if (word81 == 0x0000 || word81 == 0xFFFF)
        return "Minor version is not reported";
    if (word81 <= 0x000C)
        return "Obsolete";
    switch (word81)
    {
    case 0x000D: return "ATA/ATAPI-4 X3T13 1153D version 6";
    case 0x000E: return "ATA/ATAPI-4 T13 1153D version 13";
    case 0x000F: return "ATA/ATAPI-4 X3T13 1153D version 7";
    case 0x0010: return "ATA/ATAPI-4 T13 1153D version 18";
    case 0x0011: return "ATA/ATAPI-4 T13 1153D version 15";
    case 0x0012: return "ATA/ATAPI-4 published, ANSI INCITS 317-1998";
    case 0x0013: return "ATA/ATAPI-5 T13 1321D version 3";
    case 0x0014: return "ATA/ATAPI-4 T13 1153D version 14";
    case 0x0015: return "ATA/ATAPI-5 T13 1321D version 1";
    case 0x0016: return "ATA/ATAPI-5 published, ANSI INCITS 340-2000";
    case 0x0017: return "ATA/ATAPI-4 T13 1153D version 17";
    case 0x0018: return "ATA/ATAPI-6 T13 1410D version 0";
    case 0x0019: return "ATA/ATAPI-6 T13 1410D version 3a";
    case 0x001A: return "ATA/ATAPI-7 T13 1532D version 1";
    case 0x001B: return "ATA/ATAPI-6 T13 1410D version 2";
    case 0x001C: return "ATA/ATAPI-6 T13 1410D version 1";
    case 0x001D: return "ATA/ATAPI-7 published ANSI INCITS 397-2005";
    case 0x001E: return "ATA/ATAPI-7 T13 1532D version 0";
    case 0x0021: return "ATA/ATAPI-7 T13 1532D version 4a";
    case 0x0022: return "ATA/ATAPI-6 published ANSI INCITS 361-2002";
    case 0x0027: return "ATA8-ACS version 3c";
    case 0x0028: return "ATA8-ACS version 6";
    case 0x0029: return "ATA8-ACS version 4";
    case 0x0031: return "ACS-2 revision 2";
    case 0x0033: return "ATA8-ACS version 3e";
    case 0x0039: return "ATA8-ACS version 4c";
    case 0x0042: return "ATA8-ACS version 3f";
    case 0x0052: return "ATA8-ACS version 3b";
    case 0x0107: return "ATA8-ACS version 2d";
    case 0x0110: return "ACS-2 revision 3";
    default: break;
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(word81));
    LOG_GLOBAL(Log::levDebug, "DevOp::ATAMinorVersionName") << "No minor version name data for 0x" << digits;
    return "Reserved";
}

} // namespace DevOp
