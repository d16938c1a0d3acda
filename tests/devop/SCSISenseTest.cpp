/*
 * Builds SCSI sense data as raw bytes, hands it to SCSISense and checks the decoded fields, the
 * printed text and the log lines. The constructor already decodes, so a test that looks at log
 * output creates its ScopedLogCapture before the sense object. senseOf() wraps that constructor,
 * and senseWithDescriptors() assembles descriptor-format input with a matching length byte. The
 * tests hold the decoder to one line: data cut off inside its header is not decoded, while data
 * damaged further on still counts as decoded and is reported in the log.
 */
#include "devop/SCSISense.h"

#include "core/ObjectDescriber.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DeviceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace DevOp;
using Bytes = std::vector<uint8_t>;

namespace
{
SCSISense senseOf(const Bytes& bytes, uint8_t status = 0x02)
{
    return SCSISense(status, bytes.data(), bytes.size());
}

// An ATA Status Return descriptor with registers error 0, count 1, LBA 0,
// device 0x40, status 0x50.
const Bytes ataReturn = {0x09, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x50};

// Puts the descriptors one after another behind the eight-byte header of a current descriptor
// sense (0x72), so the first one starts at offset 8, the position that the expected log messages
// name.
Bytes senseWithDescriptors(uint8_t key, uint8_t asc, uint8_t ascq, const std::vector<Bytes>& descriptors)
{
    Bytes sense = {0x72, key, asc, ascq, 0, 0, 0, 0};
    for (const Bytes& descriptor : descriptors)
        sense.insert(sense.end(), descriptor.begin(), descriptor.end());
    // Byte 7 holds the length of what follows the header. With ataReturn alone the vector has 22
    // bytes and the field becomes 14. The cast keeps only the low byte, so the descriptors of one
    // call must not exceed 255 bytes together.
    sense[7] = static_cast<uint8_t>(sense.size() - 8);
    return sense;
}

// Counts lines at exactly levError. Debug and trace notes about skipped descriptors therefore do
// not change the expected totals.
size_t errorLines(const TestSupport::ScopedLogCapture& capture)
{
    size_t count = 0;
    for (const auto& line : capture.lines())
        count += line.level == Log::levError;
    return count;
}
} // namespace

TEST(SCSISense, EmptySenseIsDecodedAndSaysSo)
{
    const SCSISense fresh;
    EXPECT_TRUE(fresh.FDecoded);
    EXPECT_EQ(fresh.FDataDescriptorType, sddNone);
    EXPECT_EQ(fresh.text(), "Empty sense data");

    // A null pointer with a non-zero length counts as no data, so the five bytes are not read. The
    // status is kept all the same.
    const SCSISense noBytes(0x02, nullptr, 5);
    EXPECT_EQ(noBytes.FStatus, ssCheckCondition);
    EXPECT_TRUE(noBytes.FData.empty());
    EXPECT_EQ(noBytes.text(), "Empty sense data");

    // The byte is a real response code, so a constructor that read it in spite of the zero length
    // would not leave FData empty.
    const uint8_t byte = 0x70;
    const SCSISense zeroLength(0x00, &byte, 0);
    EXPECT_TRUE(zeroLength.FData.empty());
    EXPECT_TRUE(zeroLength.FDecoded);
}

TEST(SCSISense, FixedSenseNotReady)
{
    // Fixed format: the key is in byte 2, the additional length in byte 7, ASC and ASCQ in bytes
    // 12 and 13. The length 0x0A gives 8 + 10 = 18 bytes, just what is supplied, so no additional
    // bytes remain.
    const Bytes bytes = {0x70, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00,
                         0x00, 0x00, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x00};
    const SCSISense sense = senseOf(bytes);
    EXPECT_TRUE(sense.FDecoded);
    EXPECT_EQ(sense.FResponse, srCurrentFixed);
    EXPECT_EQ(sense.FKey, skNotReady);
    EXPECT_EQ(sense.FASC, 0x3A);
    EXPECT_EQ(sense.FASCQ, 0x00);
    EXPECT_FALSE(sense.FDeferred);
    EXPECT_TRUE(sense.FAdditionalBytes.empty());
    EXPECT_FALSE(sense.hasATAReturn());
    EXPECT_EQ(sense.text(), "CURRENT FIXED ASC 0x3A ASQ 0x00 SK NOT READY Data: "
                            "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00 00 00 00 00");
    const std::string description = Log::describeToString(sense);
    // Only the tail of the description is matched, up to its closing bracket. Text in front of the
    // status may change without breaking this test.
    EXPECT_NE(description.find(" Status='CHECK CONDITION' Response='CURRENT FIXED' Key='NOT READY' "
                               "DataDescriptorType=255 ASC=0x3A ASQ=0x00]"),
              std::string::npos)
        << description;
}

TEST(SCSISense, RealFixedSenseSample)
{
    // MEDIUM ERROR with a valid information field, FRU code and a
    // sense-key-specific field.
    const SCSISense sense = senseOf(TestSupport::readHexFixture("scsi/sg3_utils_inhex_fixed_sense.hex"));
    EXPECT_TRUE(sense.FDecoded);
    EXPECT_EQ(sense.FResponse, srCurrentFixed);
    // Byte 0 is 0xF0: the top bit is the valid flag and the remaining 0x70 is the response code.
    EXPECT_TRUE(sense.FValid);
    EXPECT_EQ(sense.FKey, skMediumError);
    EXPECT_EQ(sense.FASC, 0x11);
    EXPECT_EQ(sense.FASCQ, 0x00);
    EXPECT_EQ(sense.FAdditionalLength, 10);
    EXPECT_TRUE(sense.FSKSV);
    // These are bytes 15 to 17 of the sense, 80 01 98. The top bit of the first one is the SKSV
    // flag, which goes to FSKSV and is cleared here, leaving 00 01 98.
    EXPECT_EQ(sense.FSenseKeySpecific, (std::array<uint8_t, 3>{0x00, 0x01, 0x98}));
    EXPECT_EQ(sense.text(), "CURRENT FIXED ASC 0x11 ASQ 0x00 SK MEDIUM ERROR Data: "
                            "f0 00 03 00 00 12 34 0a 00 00 00 00 11 00 77 80 01 98");
}

TEST(SCSISense, RealDescriptorSenseSample)
{
    // Seven descriptors: information, command specific, sense key specific,
    // FRU, progress indication, block commands and a user data segment
    // referral. The two standard types past the ATA return are noted and
    // walked over: no error.
    const Bytes bytes = TestSupport::readHexFixture("scsi/sg3_utils_inhex_descriptor_sense.hex");
    // The total must agree with the length field checked below: 8 header bytes plus 0x4C, which is
    // 76, make 84.
    ASSERT_EQ(bytes.size(), 84u);
    TestSupport::ScopedLogCapture capture;
    const SCSISense sense = senseOf(bytes);
    EXPECT_TRUE(sense.FDecoded);
    EXPECT_EQ(sense.FResponse, srCurrentDescriptor);
    EXPECT_EQ(sense.FKey, skRecoveredError);
    EXPECT_EQ(sense.FASC, 0x03);
    EXPECT_EQ(sense.FASCQ, 0x02);
    EXPECT_EQ(sense.FAdditionalLength, 0x4C);
    EXPECT_TRUE(sense.FSKSV);
    EXPECT_EQ(sense.FSenseKeySpecific, (std::array<uint8_t, 3>{0x00, 0x01, 0x01}));
    EXPECT_FALSE(sense.hasATAReturn());
    EXPECT_TRUE(capture.contains("Skipped sense data descriptor type 10"));
    EXPECT_TRUE(capture.contains("Skipped sense data descriptor type 11"));
    EXPECT_EQ(errorLines(capture), 0u);
    // rfind() with position 0 can match only at the start, so this is a prefix test that yields 0
    // on success. The rest of the 84 bytes is left unchecked.
    EXPECT_EQ(sense.text().rfind("CURRENT DESCRIPTOR ASC 0x03 ASQ 0x02 SK RECOVERED ERROR Data: 72 01 03 02 80", 0), 0u);
}

TEST(SCSISense, ATAStatusReturnDescriptor)
{
    const SCSISense plain = senseOf(senseWithDescriptors(0x01, 0x00, 0x1D, {ataReturn}));
    EXPECT_EQ(plain.FKey, skRecoveredError);
    EXPECT_EQ(plain.FASC, 0x00);
    EXPECT_EQ(plain.FASCQ, 0x1D);
    ASSERT_TRUE(plain.hasATAReturn());
    // The register order is error, count, LBA low, mid, high, device, status. The descriptor keeps
    // the low bytes of count and LBA at offsets 5, 7, 9 and 11, which is why its 0x01 at offset 5
    // appears as the count.
    EXPECT_EQ(plain.FATACurrent, (ATACommand::Registers{0x00, 0x01, 0x00, 0x00, 0x00, 0x40, 0x50}));
    EXPECT_EQ(plain.FATAPrevious, (ATACommand::Registers{}));

    // With EXTEND set, count and LBA are pairs of high byte and low byte. The high byte goes to
    // FATAPrevious and the low byte to FATACurrent: offsets 6 and 7 hold 02 11, so LBA low becomes
    // 0x02 in the previous set and 0x11 in the current one. Error, device and status have no high
    // byte and stay 0 in the previous set.
    Bytes extended = ataReturn;
    extended[2] = 0x01; // EXTEND
    extended[3] = 0x04;
    extended[4] = 0x01;
    extended[6] = 0x02;
    extended[7] = 0x11;
    extended[8] = 0x03;
    extended[9] = 0x22;
    extended[10] = 0x04;
    extended[11] = 0x33;
    const SCSISense wide = senseOf(senseWithDescriptors(0x01, 0x00, 0x1D, {extended}));
    EXPECT_EQ(wide.FATACurrent, (ATACommand::Registers{0x04, 0x01, 0x11, 0x22, 0x33, 0x40, 0x50}));
    EXPECT_EQ(wide.FATAPrevious, (ATACommand::Registers{0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00}));
}

TEST(SCSISense, MalformedDescriptorsAreReportedAndSkipped)
{
    // The 0x80 at offset 4 is the SKSV flag on top of the first key-specific byte. Once it is
    // stripped, the three bytes read 00 12 34, the value expected in the loop.
    const Bytes skSpecific = {0x02, 0x06, 0x00, 0x00, 0x80, 0x12, 0x34, 0x00};
    // The length byte of a descriptor does not count its own two leading bytes. In the last row
    // the sense is 12 bytes long and the descriptor at 8 announces 10, but only 12 - 8 - 2 = 2 are
    // there.
    const struct
    {
        const char* name;
        std::vector<Bytes> descriptors;
        const char* message; // error line expected, or null
        bool ataReturn;
        bool sksv;
    } cases[] = {
        {"ATA return of length 10, then a good one",
         {{0x09, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ataReturn},
         "Unexpected length 10 of ATA return sense data", true, false},
        // Only two bytes of its own: its key-specific bytes would lie in the
        // next descriptor (or past the received bytes).
        {"sense key specific of length 2, then a good ATA return",
         {{0x02, 0x02, 0x00, 0x00}, ataReturn}, "Sense key specific descriptor at 8 too short: 2 bytes", true, false},
        {"sense key specific of length 2 at the very end",
         {{0x02, 0x02, 0x00, 0x00}}, "Sense key specific descriptor at 8 too short: 2 bytes", false, false},
        {"sense key specific of length 4",
         {{0x02, 0x04, 0x00, 0x00, 0x80, 0x01}}, "too short: 4 bytes", false, false},
        {"a good sense key specific descriptor", {skSpecific}, nullptr, false, true},
        {"descriptor longer than the data",
         {{0x00, 0x0A, 0x80, 0x00}}, "Sense data at 8 indicates 10 expected bytes, only 2 available", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::ScopedLogCapture capture;
        const SCSISense sense = senseOf(senseWithDescriptors(0x0B, 0x00, 0x00, c.descriptors));
        // A bad descriptor does not undo the header that was already read, so the sense stays
        // decoded in all the rows.
        EXPECT_TRUE(sense.FDecoded);
        EXPECT_EQ(sense.hasATAReturn(), c.ataReturn);
        EXPECT_EQ(sense.FSKSV, c.sksv);
        const std::array<uint8_t, 3> expected = c.sksv ? std::array<uint8_t, 3>{0x00, 0x12, 0x34} : std::array<uint8_t, 3>{};
        EXPECT_EQ(sense.FSenseKeySpecific, expected);
        if (c.message)
        {
            EXPECT_TRUE(capture.contains(c.message)) << (capture.lines().empty() ? "" : capture.lines()[0].message);
            // Exactly one error line: a good descriptor after the bad one must not add another,
            // and the bad one must not be reported twice.
            EXPECT_EQ(errorLines(capture), 1u);
        }
        else
        {
            EXPECT_EQ(errorLines(capture), 0u);
        }
    }
}

TEST(SCSISense, StandardDescriptorTypesAreNoErrors)
{
    // Each type after a descriptor of its own, then an ATA return that must
    // still be found behind it.
    const struct
    {
        uint8_t type;
        Log::Level level;
    } cases[] = {
        {0x04, Log::levDebug}, {0x05, Log::levDebug}, {0x0A, Log::levDebug}, {0x0B, Log::levDebug},
        {0x0C, Log::levDebug}, {0x0D, Log::levDebug}, {0x0E, Log::levDebug}, {0x0F, Log::levDebug},
        {0x10, Log::levError}, {0x80, Log::levError},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<unsigned>(c.type));
        TestSupport::ScopedLogCapture capture;
        // The descriptor under test has length 6 and so takes 8 bytes, which puts the ATA return
        // at offset 16. It is found only if the walk steps by the announced length.
        const SCSISense sense =
            senseOf(senseWithDescriptors(0x01, 0x00, 0x1D, {{c.type, 0x06, 0, 0, 0, 0, 0, 0}, ataReturn}));
        EXPECT_TRUE(sense.hasATAReturn());
        // Starting at the lowest expected level makes a missing line and a trace line count the
        // same. The comparison with std::max relies on Log::Level growing with severity.
        Log::Level highest = Log::levTrace;
        for (const auto& line : capture.lines())
            if (line.message.find("descriptor type") != std::string::npos)
                highest = std::max(highest, line.level);
        // Types below 0x0A must not be announced above trace level. For these rows the level in
        // the table only says that no error is expected.
        EXPECT_EQ(highest, c.type < 0x0A ? Log::levTrace : c.level);
        EXPECT_EQ(errorLines(capture), c.level == Log::levError ? 1u : 0u);
    }
}

TEST(SCSISense, SenseBufferPaddingIsNotWalked)
{
    // Zero padding after the sense's own length, as a sense buffer may hold,
    // must not be read as descriptors or additional bytes.
    Bytes descriptor = senseWithDescriptors(0x01, 0x00, 0x1D, {ataReturn});
    // The sense itself ends after 8 + 14 = 22 bytes. Read as descriptors, the zeros would be empty
    // ones of two bytes each, and a walk from 22 would land on the planted byte at 60.
    descriptor.resize(96, 0);
    descriptor[60] = 0x09; // would be an ATA return of a wrong length if walked
    descriptor[61] = 0x02;
    TestSupport::ScopedLogCapture capture;
    const SCSISense sense = senseOf(descriptor);
    EXPECT_TRUE(sense.hasATAReturn());
    EXPECT_EQ(errorLines(capture), 0u);

    Bytes fixed = {0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x20, 0x00, 0, 0, 0, 0};
    // The filler is not zero, so that it can be told apart from sense bytes. The additional length
    // 10 ends the sense at byte 17, just before the filler.
    fixed.resize(96, 0xEE);
    EXPECT_TRUE(senseOf(fixed).FAdditionalBytes.empty());
    fixed[7] = 14; // four bytes of its own past byte 17
    EXPECT_EQ(senseOf(fixed).FAdditionalBytes, Bytes(4, 0xEE));
}

TEST(SCSISense, FixedSenseCarriesATARegisters)
{
    // ATA PASS THROUGH INFORMATION AVAILABLE in fixed form: error, status,
    // device, count in the information field, LBA in the command-specific one.
    const Bytes bytes = {0xF0, 0x00, 0x01, 0x04, 0x51, 0x40, 0x07, 0x0A, 0x80, 0x11,
                         0x22, 0x33, 0x00, 0x1D, 0x00, 0x00, 0x00, 0x00};
    const SCSISense sense = senseOf(bytes);
    EXPECT_EQ(sense.FKey, skRecoveredError);
    ASSERT_TRUE(sense.hasATAReturn());
    // The registers are not stored in this order: bytes 3 to 6 give error, status, device and
    // count, and bytes 9 to 11 give the LBA. Byte 8 is in the command-specific field but is not
    // part of the LBA.
    EXPECT_EQ(sense.FATACurrent, (ATACommand::Registers{0x04, 0x07, 0x11, 0x22, 0x33, 0x40, 0x51}));
    EXPECT_EQ(sense.FATAPrevious, (ATACommand::Registers{}));

    Bytes otherCode = bytes;
    otherCode[13] = 0x00; // no ATA information: the same bytes are not registers
    EXPECT_FALSE(senseOf(otherCode).hasATAReturn());
    EXPECT_EQ(senseOf(otherCode).FATACurrent, (ATACommand::Registers{}));
}

TEST(SCSISense, TooShortOrUnknownSense)
{
    // Fixed sense needs 18 bytes and descriptor sense 8 before anything is decoded. Beyond that, a
    // shortfall against the additional length is only reported: 0x10 asks for 8 + 16 = 24 bytes
    // where 18 came, and 0x0E asks for 14 behind the header where 2 came.
    const struct
    {
        const char* name;
        Bytes bytes;
        bool decoded;
        const char* message;
    } cases[] = {
        {"17 bytes of fixed sense", Bytes{0x70, 0, 2, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x3A, 0, 0, 0, 0}, false,
         "Fixed sense data too short: 17 bytes"},
        {"fixed sense shorter than its additional length",
         Bytes{0x71, 0, 2, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0x3A, 0, 0, 0, 0, 0}, true,
         "Sense data too short, expected 24, provided 18"},
        {"7 bytes of descriptor sense", Bytes{0x72, 0x01, 0x00, 0x1D, 0, 0, 0}, false,
         "Descriptor sense data too short: 7 bytes"},
        {"descriptor sense shorter than its additional length", Bytes{0x73, 0x06, 0x29, 0x00, 0, 0, 0, 0x0E, 0x09, 0x0C},
         true, "Additional sense data too short: 14 expected, 2 provided"},
        {"vendor-specific response code", Bytes{0x7F, 0x01, 0x02, 0x03}, false, nullptr},
        {"no response code", Bytes{0x00, 0x00}, false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::ScopedLogCapture capture;
        const SCSISense sense = senseOf(c.bytes);
        EXPECT_EQ(sense.FDecoded, c.decoded);
        // The raw bytes are kept whether or not they could be decoded, and text() needs them for
        // its dump.
        EXPECT_EQ(sense.FData, c.bytes);
        if (c.message)
        {
            EXPECT_TRUE(capture.contains(c.message)) << (capture.lines().empty() ? "" : capture.lines()[0].message);
        }
        else
        {
            // A response code that the decoder does not handle is no error: it leaves FDecoded
            // false and logs nothing.
            EXPECT_TRUE(capture.lines().empty());
        }
        if (!c.decoded)
        {
            EXPECT_EQ(sense.text().rfind("Not decoded: ", 0), 0u) << sense.text();
        }
    }
    // Decoded as far as it went: the deferred flags and the header fields.
    const SCSISense deferred = senseOf(cases[3].bytes);
    // This picks the 0x73 row by its position, so rows added to the table must go after it or the
    // index must change.
    EXPECT_TRUE(deferred.FDeferred);
    EXPECT_EQ(deferred.FKey, skUnitAttention);
    EXPECT_EQ(deferred.FASC, 0x29);
    EXPECT_FALSE(deferred.hasATAReturn());
    EXPECT_EQ(senseOf({0x7F, 0x01, 0x02, 0x03}).text(), "Not decoded: 7f 01 02 03");
}

TEST(SCSISense, ClearingKeepsTheBytes)
{
    SCSISense sense = senseOf(senseWithDescriptors(0x01, 0x00, 0x1D, {ataReturn}));
    const Bytes bytes = sense.FData;
    // The status is cleared as well, although it came in as a constructor argument and is not part
    // of the sense bytes. Only FData survives.
    sense.clearDecodedFields();
    EXPECT_EQ(sense.FData, bytes);
    EXPECT_EQ(sense.FStatus, ssGood);
    EXPECT_EQ(sense.FKey, skNoSense);
    EXPECT_EQ(sense.FASCQ, 0);
    EXPECT_EQ(sense.FAdditionalLength, 0);
    EXPECT_FALSE(sense.FDecoded);
    EXPECT_FALSE(sense.hasATAReturn());
    EXPECT_EQ(sense.FATACurrent, (ATACommand::Registers{}));
    EXPECT_EQ(sense.FDataDescriptorType, sddNone);

    // decode() starts again from the bytes.
    sense.decode();
    EXPECT_TRUE(sense.FDecoded);
    EXPECT_EQ(sense.FKey, skRecoveredError);
    EXPECT_TRUE(sense.hasATAReturn());
}
