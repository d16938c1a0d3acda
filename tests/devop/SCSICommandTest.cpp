#include "devop/SCSICommand.h"
#include "devop/SCSICommandATAPassThrough.h"

#include "core/ObjectDescriber.h"
#include "tests/support/ByteLists.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/TestATACommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace DevOp;
using Bytes = std::vector<uint8_t>;
using Registers = ATACommand::Registers;
using TestSupport::hexBytes;
using TestSupport::TestATACommand;

namespace
{
class PlainCommand : public SCSICommand
{
public:
    explicit PlainCommand(ECDBSize size, ESCSICommandCode code = scsiRead10) : SCSICommand(code, ddIn, size) {}
};

Bytes cdbOf(const SCSICommand& command)
{
    return Bytes(command.getCDB(), command.getCDB() + command.getCDBSize());
}
} // namespace

TEST(SCSICommand, CDBSizes)
{
    const struct { int sizeClass; uint8_t bytes; } cases[] = {
        {cdb6, 6}, {cdb10, 10}, {cdb12, 12}, {cdb16, 16}, {cdb32, 32}, {5, 0}, {-1, 0},
    };
    for (const auto& c : cases)
    {
        PlainCommand command(static_cast<ECDBSize>(c.sizeClass));
        EXPECT_EQ(command.getCDBSize(), c.bytes) << c.sizeClass;
        EXPECT_EQ(command.getCDBByte(0), c.bytes ? 0x28 : 0) << c.sizeClass;
    }
}

TEST(SCSICommand, ByteAccessorsStayInsideTheCDB)
{
    PlainCommand command(cdb6);
    for (size_t i = 1; i < 6; ++i)
        command.setCDBByte(i, static_cast<uint8_t>(0x10 * i + i));
    EXPECT_EQ(cdbOf(command), hexBytes({0x28, 0x11, 0x22, 0x33, 0x44, 0x55}));

    const struct { const char* what; uint64_t got; uint64_t expected; } reads[] = {
        {"U16 at 4", command.getCDBU16(4), 0x4455},
        {"U16 at 5", command.getCDBU16(5), 0},
        {"U32 at 2", command.getCDBU32(2), 0x22334455},
        {"U32 at 3", command.getCDBU32(3), 0},
        {"U64 at 0", command.getCDBU64(0), 0},
        {"byte 6", command.getCDBByte(6), 0},
        {"byte far away", command.getCDBByte(1000), 0},
        {"U16 at SIZE_MAX", command.getCDBU16(SIZE_MAX), 0},
    };
    for (const auto& r : reads)
        EXPECT_EQ(r.got, r.expected) << r.what;

    const Bytes before = cdbOf(command);
    command.setCDBByte(6, 0xEE);
    command.setCDBU16(5, 0xEEEE);
    command.setCDBU32(3, 0xEEEEEEEE);
    command.setCDBU64(0, 0xEEEEEEEEEEEEEEEE);
    command.setCDBU32(SIZE_MAX - 1, 0xEEEEEEEE);
    EXPECT_EQ(cdbOf(command), before);
    // Nothing was written behind the CDB either: a larger view of it is still clean.
    EXPECT_EQ(command.getCDB()[6], 0);
    EXPECT_EQ(command.getCDB()[7], 0);

    PlainCommand wide(cdb16);
    wide.setCDBU64(8, 0x0102030405060708);
    wide.setCDBU32(2, 0xA1B2C3D4);
    wide.setCDBU16(0, 0x8500);
    EXPECT_EQ(cdbOf(wide), hexBytes({0x85, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(wide.getCDBU64(8), 0x0102030405060708u);
    EXPECT_EQ(wide.getCDBU64(9), 0u);

    PlainCommand unknownSize(static_cast<ECDBSize>(9));
    unknownSize.setCDBByte(1, 0xFF);
    EXPECT_EQ(unknownSize.getCDBByte(1), 0);
    EXPECT_EQ(unknownSize.getCDB()[1], 0);
}

TEST(SCSICommand, BitAccessors)
{
    PlainCommand command(cdb6);
    command.setCDBBits(1, 0, 0, 1);
    EXPECT_EQ(command.getCDBByte(1), 0x01);
    command.setCDBBits(2, 4, 11, 0xAB); // high nibble of byte 2, low nibble of byte 3
    EXPECT_EQ(command.getCDBByte(2), 0xB0);
    EXPECT_EQ(command.getCDBByte(3), 0x0A);
    EXPECT_EQ(command.getCDBBits(2, 4, 11), 0xABu);
    EXPECT_EQ(command.getCDBBits(2, 5, 7), 0x5u);
    command.setCDBBits(2, 4, 7, 0);
    EXPECT_EQ(command.getCDBByte(2), 0x00);
    EXPECT_EQ(command.getCDBByte(3), 0x0A);

    // Bits beyond the CDB read 0 and are not written.
    command.setCDBBits(5, 0, 15, 0xFFFF);
    EXPECT_EQ(command.getCDBByte(5), 0xFF);
    EXPECT_EQ(command.getCDB()[6], 0);
    EXPECT_EQ(command.getCDBBits(5, 0, 15), 0xFFu);
    EXPECT_EQ(command.getCDBBits(4, 0, 200), 0xFF00u);  // at most 64 bits, none past byte 5
    EXPECT_EQ(command.getCDBBits(1, 3, 2), 0u);            // empty range
}

TEST(SCSICommand, InquiryCDBAndBuffer)
{
    SCSICommandInquiry inquiry;
    EXPECT_EQ(cdbOf(inquiry), hexBytes({0x12, 0x00, 0x00, 0x04, 0x00, 0x00}));
    EXPECT_EQ(inquiry.getBufferSize(), 1024u);
    EXPECT_EQ(inquiry.getDataDirection(), ddIn);
    EXPECT_EQ(inquiry.getTimeout(), 4u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(inquiry.getBuffer()) % AlignedBuffer::alignment(), 0u);

    ASSERT_TRUE(inquiry.setAllocationLength(38));
    EXPECT_EQ(cdbOf(inquiry), hexBytes({0x12, 0x00, 0x00, 0x00, 0x26, 0x00}));
    EXPECT_EQ(inquiry.getBufferSize(), 38u);

    inquiry.setPageCode(0x80);
    EXPECT_EQ(cdbOf(inquiry), hexBytes({0x12, 0x01, 0x80, 0x00, 0x26, 0x00}));
    EXPECT_EQ(inquiry.getPageCode(), 0x80);
    inquiry.setPageCode(0);
    EXPECT_EQ(cdbOf(inquiry), hexBytes({0x12, 0x00, 0x00, 0x00, 0x26, 0x00}));
}

TEST(SCSICommand, MediaSerialNumberAnswer)
{
    SCSICommandReadMediaSerialNumber command;
    EXPECT_EQ(command.getCDBSize(), 12);
    EXPECT_EQ(Bytes(command.getCDB(), command.getCDB() + 12), (Bytes{0xAB, 0x01, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0, 0}));
    EXPECT_EQ(command.getBufferSize(), 1024u);
    EXPECT_EQ(command.getDataDirection(), ddIn);

    const struct
    {
        const char* name;
        Bytes answer;
        uint8_t status;
        uint32_t allocation;
        Bytes serial;
    } cases[] = {
        {"serial", {0, 0, 0, 3, 0x12, 0x00, 0xEF, 0x99}, ssGood, 1024, {0x12, 0x00, 0xEF}},
        {"no serial", {0, 0, 0, 0}, ssGood, 1024, {}},
        // A length beyond the buffer gives what the buffer holds.
        {"cut by the allocation length", {0, 0, 0, 8, 1, 2, 3, 4}, ssGood, 6, {1, 2}},
        {"length beyond 32 bits of buffer", {0xFF, 0xFF, 0xFF, 0xFF, 7}, ssGood, 5, {7}},
        {"refused", {0, 0, 0, 2, 1, 2}, ssCheckCondition, 1024, {}},
        {"buffer shorter than the header", {0, 0}, ssGood, 2, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SCSICommandReadMediaSerialNumber answered;
        ASSERT_TRUE(answered.setAllocationLength(c.allocation));
        EXPECT_EQ(answered.getCDBU32(6), c.allocation);
        std::memcpy(answered.getBuffer(), c.answer.data(), std::min<size_t>(c.answer.size(), c.allocation));
        answered.setSense(SCSISense(c.status, nullptr, 0));
        EXPECT_EQ(answered.serialNumber(), c.serial);
    }
}

TEST(SCSICommand, Description)
{
    SCSICommandInquiry inquiry;
    inquiry.setAllocationLength(96);
    const std::string text = Log::describeToString(inquiry);
    EXPECT_NE(text.find(": Name=INQUIRY CommandCode=INQUIRY DataDirection=2 CDBSize=6 Timeout=4 Sense=["), std::string::npos)
        << text;
    EXPECT_NE(text.find(" CDB='12 00 00 00 60 00']"), std::string::npos) << text;
    EXPECT_EQ(inquiry.printedName(), "INQUIRY");
}

namespace
{
struct SATCase
{
    const char* name;
    EATACommandCode code;
    EDataDirection direction;
    bool is48Bit, isDMA;
    uint16_t count, bufferSectors;
    uint64_t lba;
    uint8_t features, device;
    EATAMasterSlave masterSlave;
    Bytes cdb;
};
} // namespace

TEST(SCSICommandATAPassThrough, GoldenCDBs)
{
    const SATCase cases[] = {
        {"IDENTIFY master", ataIdentifyDevice, ddIn, false, false, 1, 1, 0, 0, 0, msMaster,
         hexBytes({0x85, 0x08, 0x0E, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0x00, 0xEC, 0})},
        {"IDENTIFY slave", ataIdentifyDevice, ddIn, false, false, 1, 1, 0, 0, 0, msSlave,
         hexBytes({0x85, 0x08, 0x0E, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0x10, 0xEC, 0})},
        {"READ DMA EXT", ataReadDMAExt, ddIn, true, true, 8, 8, 0x123456789ABC, 0, 0x40, msUndefined,
         hexBytes({0x85, 0x15, 0x0E, 0, 0, 0, 0x08, 0x56, 0xBC, 0x34, 0x9A, 0x12, 0x78, 0x40, 0x25, 0})},
        {"READ DMA EXT of 256 sectors", ataReadDMAExt, ddIn, true, true, 256, 256, 1, 0, 0x40, msUndefined,
         hexBytes({0x85, 0x15, 0x0E, 0, 0, 0x01, 0x00, 0, 0x01, 0, 0, 0, 0, 0x40, 0x25, 0})},
        {"WRITE DMA EXT", ataWriteDMAExt, ddOut, true, true, 2, 2, 0x1000000, 0, 0x40, msUndefined,
         hexBytes({0x85, 0x17, 0x06, 0, 0, 0, 0x02, 0x01, 0, 0, 0, 0, 0, 0x40, 0x35, 0})},
        {"WRITE SECTORS (PIO out)", ataWriteSectors, ddOut, false, false, 2, 2, 0x100, 0, 0x40, msUndefined,
         hexBytes({0x85, 0x0A, 0x06, 0, 0, 0, 0x02, 0, 0x00, 0, 0x01, 0, 0x00, 0x40, 0x30, 0})},
        {"READ SECTORS with a buffer larger than the count", ataReadSectors, ddIn, false, false, 1, 2, 5, 0, 0x40,
         msUndefined, hexBytes({0x85, 0x08, 0x0F, 0, 0, 0, 0x01, 0, 0x05, 0, 0, 0, 0, 0x40, 0x20, 0})},
        {"WRITE SECTORS with a count larger than the buffer", ataWriteSectors, ddOut, false, false, 4, 1, 5, 0, 0x40,
         msUndefined, hexBytes({0x85, 0x0A, 0x07, 0, 0, 0, 0x04, 0, 0x05, 0, 0, 0, 0, 0x40, 0x30, 0})},
        {"SMART ENABLE OPERATIONS (non-data)", ataSMART, ddNone, false, false, 0, 0, 0xC24F00, 0xD8, 0,
         msUndefined, hexBytes({0x85, 0x06, 0x24, 0, 0xD8, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0})},
        {"DEVICE RESET", ataDeviceReset, ddNone, false, false, 0, 0, 0, 0, 0, msUndefined,
         hexBytes({0x85, 0x12, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestATACommand ata(c.code, c.direction, c.is48Bit, c.isDMA);
        ASSERT_TRUE(ata.setBufferSectors(c.bufferSectors));
        ASSERT_TRUE(ata.setTFCount(c.count));
        ASSERT_TRUE(ata.setTFLBA(c.lba));
        ata.FInCurrent[ATACommand::regFeatures] = c.features;
        ata.setDeviceHighBits(c.device);
        ata.setMasterSlave(c.masterSlave);
        ata.setTimeout(7);
        for (size_t i = 0; i < ata.getBufferSize(); ++i)
            ata.getBuffer()[i] = static_cast<uint8_t>(i + 1);

        SCSICommandATAPassThrough sat(ata);
        EXPECT_EQ(sat.getCommandCode(), scsiATAPassThrough16);
        EXPECT_EQ(sat.getDataDirection(), c.direction);
        sat.prepare();
        EXPECT_EQ(cdbOf(sat), c.cdb);
        EXPECT_EQ(sat.getTimeout(), 7u);
        EXPECT_EQ(sat.getBufferSize(), c.bufferSectors * 512u);
        if (c.direction == ddOut)
        {
            EXPECT_EQ(std::memcmp(sat.getBuffer(), ata.getBuffer(), ata.getBufferSize()), 0);
        }
        sat.executionFailed();
        EXPECT_EQ(sat.getBufferSize(), 0u);
    }
}

TEST(SCSICommandATAPassThrough, TwentyEightBitCommandsSendNoHighOrderBytes)
{
    TestATACommand ata(ataReadSectors, ddIn, false, false);
    ata.setBufferSectors(1);
    ata.setTFCount(1);
    ata.FInPrevious = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    SCSICommandATAPassThrough sat(ata);
    sat.prepare();
    for (size_t byte : {3, 5, 7, 9, 11})
        EXPECT_EQ(sat.getCDBByte(byte), 0) << byte;
}

TEST(SCSICommandATAPassThrough, DirectRouteAsksForRegistersOfEveryCommand)
{
    ATACommandIdentifyDevice identify;
    SCSICommandATAPassThrough sat(identify);
    sat.setDirectRoute(true);
    sat.prepare();
    EXPECT_EQ(sat.getCDBByte(2), 0x2E);
}

TEST(SCSICommandATAPassThroughCC, VendorCDB)
{
    ATACommandIdentifyDevice identify;
    identify.setMasterSlave(msSlave);
    identify.FInCurrent[ATACommand::regFeatures] = 0x5A;
    identify.setTimeout(30);
    SCSICommandATAPassThroughCC cc(identify);
    EXPECT_EQ(cc.getCommandCode(), scsiPseudoATAPassThrough);
    cc.prepare();
    EXPECT_EQ(cdbOf(cc), hexBytes({0xCC, 0x00, 0x5A, 0x01, 0, 0, 0, 0x10, 0xEC, 0x00}));
    EXPECT_EQ(cc.getTimeout(), 4u); // the SCSI default, whatever the ATA command says
    EXPECT_EQ(cc.getBufferSize(), 512u);
}

namespace
{
const Bytes ataDescriptor = {0x09, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x50};

Bytes descriptorSense(uint8_t key, uint8_t asc, uint8_t ascq, Bytes descriptor, uint8_t status = 0x50,
                      uint8_t error = 0)
{
    Bytes sense = {0x72, key, asc, ascq, 0, 0, 0, 0};
    if (!descriptor.empty())
    {
        descriptor[13] = status;
        descriptor[3] = error;
        sense.insert(sense.end(), descriptor.begin(), descriptor.end());
    }
    sense[7] = static_cast<uint8_t>(sense.size() - 8);
    return sense;
}

Bytes fixedATASense(uint8_t key, uint8_t asc, uint8_t ascq, uint8_t status, uint8_t error)
{
    return {0xF0, 0x00, key, error, status, 0x40, 0x01, 0x0A, 0x00, 0x00, 0x00, 0x00, asc, ascq, 0, 0, 0, 0};
}

enum class Form
{
    sat,
    direct,
    cc,
};

struct CompletionCase
{
    const char* name;
    Form form;
    uint8_t scsiStatus;
    Bytes sense;
    uint8_t ataStatus; // after completion
    uint8_t ataError;
    bool senseCleared;
    const char* warning; // expected warning text, or null for none
};
} // namespace

TEST(SCSICommandATAPassThrough, CompletionTakesTheATAAnswer)
{
    const CompletionCase cases[] = {
        {"CK_COND answer in descriptor sense", Form::sat, 0x02, descriptorSense(0x01, 0x00, 0x1D, ataDescriptor), 0x50,
         0, true, nullptr},
        {"CK_COND answer in fixed sense", Form::sat, 0x02, fixedATASense(0x01, 0x00, 0x1D, 0x50, 0), 0x50, 0, true,
         nullptr},
        {"RECOVERED ERROR without registers", Form::sat, 0x02, descriptorSense(0x01, 0x00, 0x1D, {}), 0x81, 0, false,
         " returned sense without ATA registers: "},
        {"RECOVERED ERROR in fixed sense of another code", Form::sat, 0x02, fixedATASense(0x01, 0x00, 0x00, 0x50, 0),
         0x81, 0, false, " returned sense without ATA registers: "},
        {"ABORTED COMMAND through a bridge", Form::sat, 0x02, descriptorSense(0x0B, 0x00, 0x00, ataDescriptor, 0x51, 0x04),
         0x81, 0, false, " returned sense "},
        {"ABORTED COMMAND on the direct route", Form::direct, 0x02,
         descriptorSense(0x0B, 0x00, 0x00, ataDescriptor, 0x51, 0x04), 0x51, 0x04, false, " returned ATA error 0x04 status 0x51"},
        {"ILLEGAL REQUEST on the direct route without registers", Form::direct, 0x02,
         Bytes{0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0, 0, 0, 0, 0}, 0x81, 0, false, " returned sense "},
        {"registers with NO SENSE and ERR", Form::sat, 0x00, descriptorSense(0x00, 0x00, 0x1D, ataDescriptor, 0x51, 0x04),
         0x51, 0x04, false, " returned ATA error 0x04 status 0x51"},
        {"GOOD without sense keeps the registers", Form::sat, 0x00, {}, 0x58, 0, false, nullptr},
        {"GOOD with sense lacking registers keeps them", Form::sat, 0x00, Bytes{0x7F, 1, 2, 3}, 0x58, 0, false, nullptr},
        {"BUSY without sense", Form::sat, 0x08, {}, 0x81, 0, false, " returned a failing SCSI status without ATA registers: "},
        {"CHECK CONDITION without sense", Form::sat, 0x02, {}, 0x81, 0, false,
         " returned a failing SCSI status without ATA registers: "},
        {"vendor form does not consume RECOVERED ERROR", Form::cc, 0x02,
         descriptorSense(0x01, 0x00, 0x1D, ataDescriptor), 0x81, 0, false, " returned sense "},
        {"vendor form with registers", Form::cc, 0x00, descriptorSense(0x00, 0x00, 0x00, ataDescriptor), 0x50, 0, false,
         nullptr},
        {"vendor form without sense", Form::cc, 0x00, {}, 0x58, 0, false, " returned no sense"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ATACommandIdentifyDevice identify;
        identify.FOutCurrent[ATACommand::regStatus] = 0x58; // left from an earlier send
        std::unique_ptr<SCSICommandATAWrapper> wrapper;
        if (c.form == Form::cc)
        {
            wrapper = std::make_unique<SCSICommandATAPassThroughCC>(identify);
        }
        else
        {
            auto sat = std::make_unique<SCSICommandATAPassThrough>(identify);
            sat->setDirectRoute(c.form == Form::direct);
            wrapper = std::move(sat);
        }
        wrapper->prepare();
        for (size_t i = 0; i < wrapper->getBufferSize(); ++i)
            wrapper->getBuffer()[i] = static_cast<uint8_t>(0xA0 + i % 7);
        wrapper->setSense(SCSISense(c.scsiStatus, c.sense.data(), c.sense.size()));

        TestSupport::ScopedLogCapture capture;
        wrapper->executionCompleted();

        EXPECT_EQ(identify.getStatus(), c.ataStatus);
        EXPECT_EQ(identify.getError(), c.ataError);
        const SCSISense& sense = wrapper->getSense();
        EXPECT_EQ(sense.FData, c.sense); // the bytes always stay
        if (c.senseCleared)
        {
            EXPECT_EQ(sense.FStatus, ssGood);
            EXPECT_EQ(sense.FKey, skNoSense);
            EXPECT_EQ(sense.FASC, 0);
            EXPECT_EQ(sense.FASCQ, 0);
            EXPECT_FALSE(sense.FDecoded);
            EXPECT_EQ(identify.FOutCurrent, (Registers{0x00, 0x01, 0x00, 0x00, 0x00, 0x40, 0x50}));
        }
        bool warned = false;
        for (const auto& line : capture.lines())
        {
            if (line.level != Log::levWarning)
                continue;
            warned = true;
            ASSERT_NE(c.warning, nullptr) << line.message;
            EXPECT_EQ(line.message.rfind("FATACommand=[", 0), 0u) << line.message;
            EXPECT_NE(line.message.find("ATACommandIdentifyDevice: Name='IDENTIFY DEVICE'"), std::string::npos)
                << line.message;
            EXPECT_NE(line.message.find(c.warning), std::string::npos) << line.message;
        }
        EXPECT_EQ(warned, c.warning != nullptr);

        // The data reaches the ATA command whatever the answer; the wrapper's buffer is gone.
        EXPECT_EQ(identify.getBuffer()[0], 0xA0);
        EXPECT_EQ(identify.getBuffer()[511], 0xA0 + 511 % 7);
        EXPECT_EQ(wrapper->getBufferSize(), 0u);
    }
}
