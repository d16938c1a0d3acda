#include "core/ObjectDescriber.h"
#include "devop/ATANames.h"
#include "devop/SCSINames.h"

#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace DevOp;

TEST(CommandNames, ATACommandNames)
{
    const struct { int code; const char* name; } cases[] = {
        {0x06, "DATA SET MANAGEMENT"}, {0x08, "DEVICE RESET"}, {0x20, "READ SECTORS"},
        {0x24, "READ SECTORS EXT"}, {0x25, "READ DMA EXT"}, {0x29, "READ MULTIPLE EXT"},
        {0x2F, "READ LOG EXT"}, {0x30, "WRITE SECTORS"}, {0x31, "VENDOR ENABLE AUTO PREFORMAT"},
        {0x34, "WRITE SECTORS EXT"}, {0x35, "WRITE DMA EXT"}, {0x39, "WRITE MULTIPLE EXT"},
        {0x47, "READ LOG DMA EXT"}, {0x84, "DATA SET MANAGEMENT (INTEL)"}, {0x90, "EXECUTE DEVICE DIAGNOSTIC"},
        {0x92, "DOWNLOAD MICROCODE"}, {0x93, "DOWNLOAD MICROCODE DMA"}, {0xA1, "IDENTIFY PACKET DEVICE"},
        {0xB0, "SMART"}, {0xB4, "SANITIZE"}, {0xC4, "READ MULTIPLE"}, {0xC5, "WRITE MULTIPLE"},
        {0xC8, "READ DMA"}, {0xCA, "WRITE DMA"}, {0xD6, "SMART WRITE LOG"}, {0xE0, "VENDOR SPECIFIC ENABLE"},
        {0xEC, "IDENTIFY DEVICE"}, {0xF3, "SECURITY ERASE PREPARE"}, {0xF4, "SECURITY ERASE UNIT"},
        {0x00, "<UNKNOWN>"}, {0xEF, "<UNKNOWN>"}, {0x1B0, "<UNKNOWN>"}, {-1, "<UNKNOWN>"},
    };
    std::set<std::string> distinct;
    for (const auto& c : cases)
    {
        EXPECT_STREQ(ATACommandName(static_cast<EATACommandCode>(c.code)), c.name) << std::hex << c.code;
        distinct.insert(c.name);
    }
    EXPECT_EQ(distinct.size(), 30u); // 29 names and the unknown text
}

TEST(CommandNames, ATAMajorVersionTakesTheHighestKnownBit)
{
    const struct { uint16_t word; const char* name; } cases[] = {
        {0x01F0, "ATA8-ACS"}, {0xFFFF, "ATA8-ACS"}, {0x0100, "ATA8-ACS"}, {0x00F0, "ATA/ATAPI-7"},
        {0x0040, "ATA/ATAPI-6"}, {0x0020, "ATA/ATAPI-5"}, {0x0010, "ATA/ATAPI-4"}, {0x0008, "Obsolete"},
        {0x0004, "Unknown"}, {0x0000, "Unknown"},
        {0x0E00, "Unknown"}, // ACS-2 and later are not named
        {0x0E40, "ATA/ATAPI-6"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ATAMajorVersionName(c.word), c.name) << std::hex << c.word;
}

TEST(CommandNames, ATAMinorVersionNames)
{
    const struct { uint16_t word; const char* name; } cases[] = {
        {0x0000, "Minor version is not reported"}, {0xFFFF, "Minor version is not reported"},
        {0x0001, "Obsolete"}, {0x000C, "Obsolete"},
        {0x000D, "ATA/ATAPI-4 X3T13 1153D version 6"}, {0x0012, "ATA/ATAPI-4 published, ANSI INCITS 317-1998"},
        {0x001D, "ATA/ATAPI-7 published ANSI INCITS 397-2005"}, {0x0022, "ATA/ATAPI-6 published ANSI INCITS 361-2002"},
        {0x0027, "ATA8-ACS version 3c"}, {0x0031, "ACS-2 revision 2"}, {0x0052, "ATA8-ACS version 3b"},
        {0x0107, "ATA8-ACS version 2d"}, {0x0110, "ACS-2 revision 3"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ATAMinorVersionName(c.word), c.name) << std::hex << c.word;
}

TEST(CommandNames, UnnamedMinorVersionIsReservedAndLogged)
{
    for (uint16_t word : {0x001F, 0x0020, 0x0108, 0xFFFE})
    {
        TestSupport::ScopedLogCapture capture;
        EXPECT_STREQ(ATAMinorVersionName(word), "Reserved");
        ASSERT_EQ(capture.lines().size(), 1u);
        char expected[64];
        std::snprintf(expected, sizeof expected, "No minor version name data for 0x%04x", word);
        EXPECT_EQ(capture.lines()[0].message, expected);
        EXPECT_EQ(capture.lines()[0].level, Log::levDebug);
        EXPECT_EQ(capture.lines()[0].object, "this=[Global:]");
    }
    TestSupport::ScopedLogCapture quiet;
    ATAMinorVersionName(0x0028);
    EXPECT_TRUE(quiet.lines().empty());
}

TEST(CommandNames, SCSINames)
{
    const struct { int code; const char* name; } opcodes[] = {
        {0x03, "REQUEST SENSE"}, {0x12, "INQUIRY"}, {0x28, "READ(10)"}, {0x2A, "WRITE(10)"},
        {0x85, "ATA PASS THROUGH 16"}, {0xA1, "ATA PASS THROUGH 12"}, {0xAB, "READ MEDIA SERIAL NUMBER"}, {0xCC, "PSEUDO ATA PASSTHROUGH"},
        {0xD1, "PROGRADE CMD56"}, {0x00, "<UNKNOWN>"}, {0x88, "<UNKNOWN>"},
    };
    for (const auto& c : opcodes)
        EXPECT_STREQ(SCSICommandName(static_cast<ESCSICommandCode>(c.code)), c.name) << std::hex << c.code;

    const struct { int code; const char* name; } statuses[] = {
        {0x00, "OK"}, {0x02, "CHECK CONDITION"}, {0x04, "CONDITION MET"}, {0x08, "BUSY"},
        {0x10, "INTERMEDIATE"}, {0x14, "INTERMEDIATE CONDITION MET"}, {0x18, "RESERVATION CONFLICT"},
        {0x22, "COMMAND TERMINATED"}, {0x28, "QUEUE FULL"}, {0x30, "ACA ACTIVE"}, {0x40, "TASK ABORTED"},
        {0x01, "<UNKNOWN>"}, {0xFF, "<UNKNOWN>"},
    };
    for (const auto& c : statuses)
        EXPECT_STREQ(SCSIStatusName(static_cast<ESCSIStatus>(c.code)), c.name) << std::hex << c.code;

    const char* keys[] = {"NO SENSE", "RECOVERED ERROR", "NOT READY", "MEDIUM ERROR", "HARDWARE ERROR",
                          "ILLEGAL REQUEST", "UNIT ATTENTION", "DATA PROTECT", "BLANK CHECK", "VENDOR SPECIFIC",
                          "COPY ABORTED", "ABORTED COMMAND", "<UNKNOWN>", "VOLUME OVERFLOW", "MISCOMPARE",
                          "<UNKNOWN>", "<UNKNOWN>"};
    for (int key = 0; key <= 16; ++key)
        EXPECT_STREQ(SCSISenseKeyName(static_cast<ESCSISenseKey>(key)), keys[key]) << key;

    const struct { int code; const char* name; } responses[] = {
        {0x70, "CURRENT FIXED"}, {0x71, "DEFERRED FIXED"}, {0x72, "CURRENT DESCRIPTOR"},
        {0x73, "DEFERRED DESCRIPTOR"}, {0x7F, "VENDOR SPECIFIC"}, {0x74, "<UNKNOWN>"}, {0x00, "<UNKNOWN>"},
    };
    for (const auto& c : responses)
        EXPECT_STREQ(SCSISenseResponseName(static_cast<ESCSISenseResponse>(c.code)), c.name) << std::hex << c.code;
}

TEST(CommandNames, SCSICodesAreDescribedByName)
{
    EXPECT_EQ(Log::describeToString(ssCheckCondition), "'CHECK CONDITION'");
    EXPECT_EQ(Log::describeToString(skNotReady), "'NOT READY'");
    EXPECT_EQ(Log::describeToString(srCurrentFixed), "'CURRENT FIXED'");
    EXPECT_EQ(Log::describeToString(scsiInquiry), "INQUIRY");
    // ATA codes and directions stay numbers.
    EXPECT_EQ(Log::describeToString(ataIdentifyDevice), "236");
    EXPECT_EQ(Log::describeToString(ddIn), "2");
}
