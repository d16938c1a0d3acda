#include "devop/ATACommand.h"
#include "devop/ATAStrings.h"

#include "core/ObjectDescriber.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DeviceFixtures.h"
#include "tests/support/TestATACommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace DevOp;
using Registers = ATACommand::Registers;
using TestSupport::TestATACommand;

TEST(ATACommand, ConstructionPutsTheCommandIntoTheTaskFile)
{
    TestATACommand command(static_cast<EATACommandCode>(0x1C8), ddIn);
    EXPECT_EQ(command.FInCurrent, (Registers{0, 0, 0, 0, 0, 0, 0xC8})); // the code's low byte
    EXPECT_EQ(command.FInPrevious, Registers{});
    EXPECT_EQ(command.FOutCurrent, Registers{});
    EXPECT_EQ(command.getTimeout(), 10u);
    EXPECT_EQ(command.getMasterSlave(), msUndefined);
    EXPECT_EQ(command.getBufferSectors(), 0);
    EXPECT_EQ(command.getBuffer(), nullptr);

    const ATACommandIdentifyDevice identify;
    EXPECT_EQ(identify.getCommandCode(), ataIdentifyDevice);
    EXPECT_TRUE(identify.requiresDRDY());
    EXPECT_EQ(identify.getDataDirection(), ddIn);
    EXPECT_FALSE(identify.is48Bit());
    EXPECT_FALSE(identify.isDMA());
    EXPECT_TRUE(identify.queryFlag());
    EXPECT_EQ(identify.getBufferSectors(), 1);
    EXPECT_EQ(identify.getBufferSize(), 512u);
    EXPECT_EQ(identify.getTFCount(), 1);
    EXPECT_EQ(identify.FInCurrent, (Registers{0, 1, 0, 0, 0, 0, 0xEC}));
}

TEST(ATACommand, SectorCountFitsTheRegisterForm)
{
    const struct
    {
        bool is48Bit;
        uint16_t count;
        bool accepted;
        uint8_t current, previous;
    } cases[] = {
        {false, 0, true, 0x00, 0}, {false, 1, true, 0x01, 0}, {false, 255, true, 0xFF, 0},
        {false, 256, false, 0x07, 0}, {false, 0xFFFF, false, 0x07, 0},
        {true, 256, true, 0x00, 0x01}, {true, 0x1234, true, 0x34, 0x12}, {true, 0xFFFF, true, 0xFF, 0xFF},
        {true, 5, true, 0x05, 0x00},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.is48Bit ? "48-bit " : "28-bit ") << c.count);
        TestATACommand command(ataReadSectors, ddIn, c.is48Bit);
        command.FInCurrent[ATACommand::regCount] = 0x07;
        TestSupport::ScopedLogCapture capture;
        EXPECT_EQ(command.setTFCount(c.count), c.accepted);
        EXPECT_EQ(command.FInCurrent[ATACommand::regCount], c.current);
        EXPECT_EQ(command.FInPrevious[ATACommand::regCount], c.previous);
        if (c.accepted)
        {
            EXPECT_EQ(command.getTFCount(), c.count);
            EXPECT_TRUE(capture.lines().empty());
        }
        else
        {
            ASSERT_EQ(capture.lines().size(), 1u);
            EXPECT_EQ(capture.lines()[0].level, Log::levWarning);
            EXPECT_EQ(capture.lines()[0].message,
                      "Attempt to set SectorCount to " + std::to_string(c.count) + " - Doesn't fit in 8 bits");
        }
    }
}

TEST(ATACommand, SecondSectorCountReplacesTheFirst)
{
    TestATACommand command(ataReadDMAExt, ddIn, true);
    command.setTFCount(0x0300);
    command.setTFCount(0x0400);
    EXPECT_EQ(command.getTFCount(), 0x0400);
    command.setTFCount(0x0010);
    EXPECT_EQ(command.getTFCount(), 0x0010);
}

TEST(ATACommand, LBAFitsTheRegisterForm)
{
    const struct
    {
        bool is48Bit;
        uint64_t lba;
        bool accepted;
        Registers current, previous;
        const char* warning;
    } cases[] = {
        // The device register starts as 0xE0: its high nibble must survive.
        {false, 0x0ABCDEF, true, {0, 0, 0xEF, 0xCD, 0xAB, 0xE0, 0x20}, {}, nullptr},
        {false, (1u << 28) - 1, true, {0, 0, 0xFF, 0xFF, 0xFF, 0xEF, 0x20}, {}, nullptr},
        {false, 1u << 28, false, {0, 0, 0, 0, 0, 0xE0, 0x20}, {}, "Attempt to set LBA to 268435456 - Doesn't fit in 28 bits"},
        {true, 0x123456789ABC, true, {0, 0, 0xBC, 0x9A, 0x78, 0xE0, 0x20}, {0, 0, 0x56, 0x34, 0x12, 0, 0}, nullptr},
        {true, (uint64_t{1} << 48) - 1, true, {0, 0, 0xFF, 0xFF, 0xFF, 0xE0, 0x20}, {0, 0, 0xFF, 0xFF, 0xFF, 0, 0}, nullptr},
        {true, uint64_t{1} << 48, false, {0, 0, 0, 0, 0, 0xE0, 0x20}, {}, "Attempt to set LBA to 281474976710656 - Doesn't fit in 48 bits"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.is48Bit ? "48-bit " : "28-bit ") << c.lba);
        TestATACommand command(ataReadSectors, ddIn, c.is48Bit);
        command.FInCurrent[ATACommand::regDevice] = 0xE0;
        TestSupport::ScopedLogCapture capture;
        EXPECT_EQ(command.setTFLBA(c.lba), c.accepted);
        EXPECT_EQ(command.FInCurrent, c.current);
        EXPECT_EQ(command.FInPrevious, c.previous);
        if (c.accepted)
        {
            EXPECT_EQ(command.getTFLBA(), c.lba);
        }
        else
        {
            ASSERT_EQ(capture.lines().size(), 1u);
            EXPECT_EQ(capture.lines()[0].message, c.warning);
        }
    }
}

TEST(ATACommand, ResultRegisters)
{
    TestATACommand narrow(ataReadSectors, ddIn);
    narrow.FOutCurrent = {0x04, 0x08, 0x11, 0x22, 0x33, 0xE5, 0x51};
    narrow.FOutPrevious = {0, 0x7F, 0x7F, 0x7F, 0x7F, 0, 0}; // not part of the 28-bit answer
    EXPECT_EQ(narrow.getResultCount(), 0x08);
    EXPECT_EQ(narrow.getResultLBA(), 0x5332211u);
    EXPECT_EQ(narrow.getStatus(), 0x51);
    EXPECT_TRUE(narrow.hasError());
    EXPECT_FALSE(narrow.hasDeviceFault());
    EXPECT_EQ(narrow.getError(), 0x04);

    TestATACommand wide(ataReadDMAExt, ddIn, true);
    wide.FOutCurrent = {0x04, 0x08, 0x11, 0x22, 0x33, 0xE5, 0x70};
    wide.FOutPrevious = {0, 0x01, 0x44, 0x55, 0x66, 0, 0};
    EXPECT_EQ(wide.getResultCount(), 0x0108);
    EXPECT_EQ(wide.getResultLBA(), 0x665544332211u);
    EXPECT_FALSE(wide.hasError());
    EXPECT_TRUE(wide.hasDeviceFault());
    EXPECT_EQ(wide.getError(), 0); // only meaningful with ERR
}

TEST(ATACommand, MasterSlaveAndDeviceBits)
{
    TestATACommand command(ataIdentifyDevice, ddIn);
    command.setDeviceHighBits(0xFF);
    EXPECT_EQ(command.FInCurrent[ATACommand::regDevice], 0xE0);
    command.setTFLBA(0x3000000);
    EXPECT_EQ(command.FInCurrent[ATACommand::regDevice], 0xE3);

    const struct { EATAMasterSlave value; uint8_t device; } steps[] = {
        {msSlave, 0xF3}, {msMaster, 0xE3}, {msSlave, 0xF3}, {msUndefined, 0xE3}, {msSlave, 0xF3},
    };
    for (const auto& step : steps)
    {
        command.setMasterSlave(step.value);
        EXPECT_EQ(command.getMasterSlave(), step.value);
        EXPECT_EQ(command.FInCurrent[ATACommand::regDevice], step.device) << step.value;
    }
    command.setDeviceHighBits(0x40);
    EXPECT_EQ(command.getDeviceHighBits(), 0x40);
    EXPECT_EQ(command.FInCurrent[ATACommand::regDevice], 0x53);
}

TEST(ATACommand, BufferResizingKeepsContent)
{
    TestATACommand command(ataReadSectors, ddIn);
    ASSERT_TRUE(command.setBufferSectors(2));
    ASSERT_NE(command.getBuffer(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(command.getBuffer()) % AlignedBuffer::alignment(), 0u);
    for (size_t i = 0; i < 1024; ++i)
        command.getBuffer()[i] = static_cast<uint8_t>(i * 7);

    const uint8_t* before = command.getBuffer();
    EXPECT_TRUE(command.setBufferSectors(2));
    EXPECT_EQ(command.getBuffer(), before); // same size: untouched

    ASSERT_TRUE(command.setBufferSectors(3)); // grows: old bytes kept, new ones zero
    EXPECT_EQ(command.getBufferSize(), 1536u);
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_EQ(command.getBuffer()[i], static_cast<uint8_t>(i * 7)) << i;
    for (size_t i = 1024; i < 1536; ++i)
        ASSERT_EQ(command.getBuffer()[i], 0) << i;

    ASSERT_TRUE(command.setBufferSectors(1)); // shrinks: the first bytes stay
    EXPECT_EQ(command.getBufferSize(), 512u);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ(command.getBuffer()[i], static_cast<uint8_t>(i * 7)) << i;

    ASSERT_TRUE(command.setBufferSectors(0));
    EXPECT_EQ(command.getBuffer(), nullptr);
    EXPECT_EQ(command.getBufferSize(), 0u);
    EXPECT_EQ(command.getBufferSectors(), 0);
}

TEST(AlignedBuffer, FailedAllocationKeepsTheOldBuffer)
{
    AlignedBuffer buffer;
    ASSERT_TRUE(buffer.resize(100));
    std::memset(buffer.data(), 0x5A, 100);
    const uint8_t* before = buffer.data();
    EXPECT_FALSE(buffer.resize(SIZE_MAX));
    EXPECT_FALSE(buffer.resize(SIZE_MAX - AlignedBuffer::alignment() + 1));
    EXPECT_EQ(buffer.data(), before);
    EXPECT_EQ(buffer.size(), 100u);
    EXPECT_EQ(buffer.data()[99], 0x5A);
}

TEST(ATACommand, NameAndDescription)
{
    ATACommandIdentifyDevice identify;
    identify.setMasterSlave(msMaster);
    EXPECT_EQ(identify.printedName(), "IDENTIFY DEVICE (MS 1)");
    TestATACommand unknown(static_cast<EATACommandCode>(0x77), ddOut, true, true);
    EXPECT_EQ(unknown.printedName(), "<UNKNOWN> (MS 0)");

    const std::string description = Log::describeToString(identify);
    EXPECT_NE(description.find(": Name='IDENTIFY DEVICE' CommandCode=236 RequiresDRDY=1 DataDirection=2 F48Bit=0 "
                               "DMA=0 Timeout=10 MasterSlave=1]"),
              std::string::npos)
        << description;
}

TEST(ATAStrings, WordsAreByteSwappedAndEndAtNul)
{
    // Words in memory: "BA", "C\0"... read high byte first: A B NUL C.
    const uint8_t pair[] = {'B', 'A', 'C', '\0'};
    EXPECT_EQ(ataString(pair, 2), "AB");
    EXPECT_EQ(ataStringBlanked(pair, 2), "AB C");

    const uint8_t padded[] = {' ', ' ', 'X', '\t', 'Z', 'Y', ' ', ' '};
    EXPECT_EQ(ataString(padded, 4), "XYZ");
    EXPECT_EQ(ataStringBlanked(padded, 4), "XYZ");
    EXPECT_EQ(ataString(padded, 0), "");
}

TEST(ATAStrings, RealIdentifyData)
{
    // Model, serial and firmware as the drives report them. The Toshiba file
    // is named after the serial, not the firmware.
    const std::map<std::string, std::array<const char*, 3>> expected = {
        {"libatasmart_FUJITSU_MHY2120BH--0084000D", {"FUJITSU MHY2120BH", "K434T81257SL", "0084000D"}},
        {"libatasmart_FUJITSU_MHY2120BH--0085000B", {"FUJITSU MHY2120BH", "K430T7C2F50K", "0085000B"}},
        {"libatasmart_FUJITSU_MHY2250BH--0085000B", {"FUJITSU MHY2250BH", "K432T81269H2", "0085000B"}},
        {"libatasmart_FUJITSU_MHZ2160BH_G1--0084000A", {"FUJITSU MHZ2160BH G1", "K60WT8828LCB", "0084000A"}},
        {"libatasmart_INTEL_SSDSA2CW120G3--4PC10302", {"INTEL SSDSA2CW120G3", "CVPR109301UZ120LGN", "4PC10302"}},
        {"libatasmart_INTEL_SSDSA2MH080G1GC--045C8820", {"INTEL SSDSA2MH080G1GC", "CVEM842101HD080DGN", "045C8820"}},
        {"libatasmart_MCCOE64GEMPP--2.9.09", {"MCCOE64GEMPP", "SE808N0608", "2.9.09"}},
        {"libatasmart_Maxtor_96147H8--BAC51KJ0", {"Maxtor 96147H8", "N80BR8EC", "BAC51KJ0"}},
        {"libatasmart_Maxtor_96147H8--BAC51KJ0--2", {"Maxtor 96147H8", "N80BR8EC", "BAC51KJ0"}},
        {"libatasmart_SAMSUNG_HD501LJ--CR100-12", {"SAMSUNG HD501LJ", "S0MUJ1NQ110060", "CR100-12"}},
        {"libatasmart_SAMSUNG_MMCQE28G8MUP--0VA_VAM08L1Q", {"SAMSUNG MMCQE28G8MUP-0VA", "SE837A6888", "VAM08L1Q"}},
        {"libatasmart_SAMSUNG_MP0804H--UE100-14", {"SAMSUNG MP0804H", "S042J10XC22323", "UE100-14"}},
        {"libatasmart_ST320410A--3.39", {"ST320410A", "5FB3QF34", "3.39"}},
        {"libatasmart_ST9100821AS--3.CME", {"ST9100821AS", "5NJ0R13A", "3.CME"}},
        {"libatasmart_ST9160821AS--3.CLH", {"ST9160821AS", "5MAC2QTA", "3.CLH"}},
        {"libatasmart_TOSHIBA_MK1651GSY--38IGT0G5T", {"TOSHIBA MK1651GSY", "38IGT0G5T", "LD001D"}},
        {"libatasmart_WDC_WD2500JB--00REA0-20.00K20", {"WDC WD2500JB-00REA0", "WD-WMANK4051741", "20.00K20"}},
        {"libatasmart_WDC_WD2500JS-75NCB3--10.02E04", {"WDC WD2500JS-75NCB3", "WD-WCANKH572006", "10.02E04"}},
        {"libatasmart_WDC_WD5000AAKS--00TMA0-12.01C01", {"WDC WD5000AAKS-00TMA0", "WD-WCAPW0493929", "12.01C01"}},
    };
    const std::vector<std::string> names = TestSupport::ataSmartBlobNames();
    ASSERT_EQ(names.size(), expected.size());
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const auto blob = TestSupport::readAtaSmartBlob(name);
        ASSERT_EQ(blob.identify.size(), identifySize);
        const auto& want = expected.at(name);
        EXPECT_EQ(ataString(blob.identify.data(), identifyModel), want[0]);
        EXPECT_EQ(ataString(blob.identify.data(), identifySerial), want[1]);
        EXPECT_EQ(ataString(blob.identify.data(), identifyFirmware), want[2]);
        // These drives pad with blanks: both forms agree.
        EXPECT_EQ(ataStringBlanked(blob.identify.data(), identifyModel), want[0]);
        EXPECT_EQ(ataString(blob.identify.data() + 54, 20), want[0]);
    }

    const auto ssd = TestSupport::readFixtureBytes("ata-identify/fwupd_Samsung_SSD_860_EVO_500GB.bin");
    ASSERT_EQ(ssd.size(), identifySize);
    EXPECT_EQ(ataString(ssd.data(), identifyModel), "Samsung SSD 860 EVO 500GB");
    EXPECT_EQ(ataString(ssd.data(), identifySerial), "S3Z1NB0K862928X");
    EXPECT_EQ(ataString(ssd.data(), identifyFirmware), "RVT01B6Q");
}

TEST(ATAStrings, NulPaddedIdentifyData)
{
    // The same drive with its padding blanks turned into NULs: the serial is
    // right-aligned behind NULs, the model left-aligned before them.
    auto identify = TestSupport::readAtaSmartBlob("libatasmart_FUJITSU_MHY2120BH--0084000D").identify;
    for (size_t i = 20; i < 94; ++i)
        if (identify[i] == ' ')
            identify[i] = 0;
    EXPECT_EQ(ataString(identify.data(), identifySerial), ""); // ends at the first NUL
    EXPECT_EQ(ataStringBlanked(identify.data(), identifySerial), "K434T81257SL");
    EXPECT_EQ(ataString(identify.data(), identifyModel), "FUJITSU");
    EXPECT_EQ(ataStringBlanked(identify.data(), identifyModel), "FUJITSU MHY2120BH");
    EXPECT_EQ(ataString(identify.data(), identifyFirmware), "0084000D");
}

TEST(ATAStrings, SameIdentityComparesModelSerialAndFirmware)
{
    const auto first = TestSupport::readAtaSmartBlob("libatasmart_Maxtor_96147H8--BAC51KJ0").identify;
    const auto second = TestSupport::readAtaSmartBlob("libatasmart_Maxtor_96147H8--BAC51KJ0--2").identify;
    const auto other = TestSupport::readAtaSmartBlob("libatasmart_FUJITSU_MHY2120BH--0084000D").identify;
    EXPECT_TRUE(sameIdentity(first.data(), second.data()));
    EXPECT_FALSE(sameIdentity(first.data(), other.data()));

    const struct { size_t offset; bool same; } changes[] = {
        {20, false}, {39, false}, {46, false}, {53, false}, {54, false}, {93, false},
        {19, true}, {40, true}, {45, true}, {94, true}, {4, true},
    };
    for (const auto& change : changes)
    {
        auto changed = first;
        changed[change.offset] ^= 0x01;
        EXPECT_EQ(sameIdentity(first.data(), changed.data()), change.same) << "byte " << change.offset;
    }
}
