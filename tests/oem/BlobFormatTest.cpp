/*
 * Checks the binary form of an OEM tree in both directions: a tree built in memory is saved and
 * compared byte for byte, and hand-made bytes are loaded and inspected. A blob is a 7-byte header,
 * one root group that nests its values and child groups, and a 7-byte trailer. Numbers are stored
 * with the high byte first, and marks enclose each record. Loading either fills the holder's root
 * or leaves it empty and logs one error that names the offset.
 */
#include "core/PointerRandomAccessStream.h"
#include "oem/OEMError.h"
#include "oem/OEMRoot.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/OEMRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

namespace B = TestSupport::OEMBytes;
using OEM::Group;

// "53 44 47 42" -> the bytes.
std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size();)
    {
        if (hex[i] == ' ' || hex[i] == '\n')
        {
            ++i;
            continue;
        }
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return bytes;
}

std::string saved(const OEMRoot& holder)
{
    TestSupport::GrowingMemoryStream out;
    EXPECT_TRUE(saveOEMBlob(holder, out));
    return std::string(out.bytes().begin(), out.bytes().end());
}

// Keeps the log lines together with the outcome, because the capture ends when `load` returns.
struct Loaded
{
    bool ok;
    std::vector<TestSupport::CapturingDispatcher::Line> lines;
};

Loaded load(OEMRoot& holder, const std::string& bytes)
{
    // The capture starts right before the load, so `lines` holds nothing from the test's own
    // preparation.
    TestSupport::ScopedLogCapture capture;
    Utils::PointerRandomAccessStream in(bytes.data(), bytes.size());
    const bool ok = loadOEMBlob(holder, in);
    return {ok, capture.lines()};
}

// The root object exists even after a failed load, so "empty" means no name, no type, no values
// and no groups.
bool isEmptyRoot(const Group& root)
{
    return root.name().empty() && root.type().empty() && root.valueCount() == 0 && root.groupCount() == 0;
}

// Pins the stored format, so any change to marks, type numbers, widths or byte order shows up
// here. A value is `VB`, a type byte, a 16-bit name length, the name, the payload and `VE`. Counts
// of values and groups take 16 bits, the length of binary data 32.
TEST(OEMBlobFormat, GoldenBytesOfEveryType)
{
    OEMRoot holder;
    Group& root = *holder.root();
    root.addValue("B", OEMPayload(true));
    root.addValue("I", OEMPayload(int32_t(-2)));
    root.addValue("L", OEMPayload(int64_t(-2)));
    root.addValue("F", OEMPayload(1.0f));
    root.addValue("D", OEMPayload(1.0));
    root.addValue("S", OEMPayload("ab"), "t");
    root.addValue("SL", OEMPayload(std::vector<std::string>{"en", "de"}, 1));
    const uint8_t block[] = {1, 2, 3};
    root.addValue("X", OEMPayload(block, sizeof block));
    root.addGroup("C");

    const std::string expected = fromHex(
        "53 44 4F 45 4D 42 30"                                  // SDOEMB0
        " 53 44 47 42 00 00 00 08"                              // SDGB, no name, 8 values
        " 56 42 00 00 01 42 01 56 45"                           // Bool true
        " 56 42 01 00 01 49 FF FF FF FE 56 45"                  // Int32 -2
        " 56 42 02 00 01 4C FF FF FF FF FF FF FF FE 56 45"      // Int64 -2
        " 56 42 03 00 01 46 3F 80 00 00 56 45"                  // Float 1.0
        " 56 42 04 00 01 44 3F F0 00 00 00 00 00 00 56 45"      // Double 1.0
        " 56 42 05 00 03 53 7C 74 00 02 61 62 56 45"            // String S|t "ab"
        " 56 42 06 00 02 53 4C 00 02 00 02 65 6E 00 02 64 65 00 01 56 45" // en, de; 1
        " 56 42 07 00 01 58 00 00 00 03 01 02 03 56 45"         // Binary 3 bytes
        " 53 44 47 4D 00 01"                                    // SDGM, 1 group
        " 53 44 47 42 00 01 43 00 00 53 44 47 4D 00 00 53 44 47 45" // C
        " 53 44 47 45"                                          // SDGE
        " 53 44 4F 45 4D 45 30");                               // SDOEME0
    EXPECT_EQ(saved(holder), expected);

    // Reading the expected bytes, not the saved ones, checks the reader against the format itself
    // and not just against the writer.
    OEMRoot back;
    ASSERT_TRUE(load(back, expected).ok);
    const Group& r = *back.root();
    EXPECT_TRUE(r.value("B")->getBool());
    EXPECT_EQ(r.value("I")->getInt32(), -2);
    EXPECT_EQ(r.value("L")->getInt64(), -2);
    EXPECT_EQ(r.value("F")->getFloat(), 1.0f);
    EXPECT_EQ(r.value("D")->getDouble(), 1.0);
    EXPECT_EQ(r.value("S")->getString(), "ab");
    EXPECT_EQ(r.value("S")->type(), "t");
    EXPECT_EQ(r.value("SL")->getItem(1), "de");
    EXPECT_EQ(r.value("SL")->getSelectedIndex(), 1);
    ASSERT_EQ(r.value("X")->getBinarySize(), 3u);
    EXPECT_EQ(r.value("X")->getBinaryData()[2], 3);
    // Parent pointers are not stored in the blob; reading has to set them.
    EXPECT_EQ(r.group("C")->parent(), &r);
    EXPECT_EQ(r.value("X")->parent(), &r);
}

// One stored text carries both name and type. Only the first bar separates, so `A|B|C` has the
// type `B|C`. The cut at a zero byte comes before the split: in `Na\0me|t` the bar lies behind the
// zero, so the type is empty.
TEST(OEMBlobFormat, NameTextSplitsAtTheFirstBar)
{
    const struct { std::string text; const char* name; const char* type; } cases[] = {
        {"Logo|image/png", "Logo", "image/png"},
        {"A|B|C", "A", "B|C"},
        {"Logo", "Logo", ""},
        {"A|", "A", ""},
        {"|x", "", "x"},
        {"", "", ""},
        {std::string("Na\0me|t", 7), "Na", ""}, // cut at the zero byte first
        {"\xC3\xA9t\xC3\xA9|\xFF", "\xC3\xA9t\xC3\xA9", "\xFF"},   // bytes, not checked as UTF-8
    };
    for (const auto& c : cases)
    {
        OEMRoot holder;
        ASSERT_TRUE(load(holder, B::blob(B::group(c.text))).ok) << c.text;
        EXPECT_EQ(holder.root()->name(), c.name);
        EXPECT_EQ(holder.root()->type(), c.type);

        // The same rule must hold for a value record read on its own, which has no parent because
        // no group took it in.
        const std::string record = B::value(1, c.text, B::u32(7));
        Utils::PointerRandomAccessStream in(record.data(), record.size());
        const std::unique_ptr<OEMValue> value = OEMValue::read(in);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->name(), c.name);
        EXPECT_EQ(value->type(), c.type);
        EXPECT_EQ(value->parent(), nullptr);
    }
}

// The stored length decides how far the reader moves, the zero byte only what is kept. "ab\0cd"
// yields "ab" but uses up all 5 bytes; stopping earlier would take "cd" for the next mark and
// refuse the blob.
TEST(OEMBlobFormat, TextsEndAtAZeroByteButTheNextRecordStaysAligned)
{
    const std::string bytes = B::blob(B::group("", {
        B::value(5, "S", B::u16(5) + std::string("ab\0cd", 5)),
        B::value(6, "L", B::u16(2) + B::text(std::string("x\0y", 3)) + B::text("z") + B::u16(1)),
        B::value(1, "Next", B::u32(42)),
    }));
    OEMRoot holder;
    ASSERT_TRUE(load(holder, bytes).ok);
    EXPECT_EQ(holder.root()->value("S")->getString(), "ab");
    EXPECT_EQ(holder.root()->value("L")->getItem(0), "x");
    EXPECT_EQ(holder.root()->value("L")->getItem(1), "z");
    EXPECT_EQ(holder.root()->value("Next")->getInt32(), 42);
}

TEST(OEMBlobFormat, StringListSelectionWhenReading)
{
    // The stored 16-bit index counts only if it names an item: with two items, 0 and 1 stand and 2
    // becomes -1. An index out of range is no damage, so the blob still loads.
    const struct { std::vector<std::string> items; uint32_t stored; int32_t selected; } cases[] = {
        {{"en", "de"}, 1, 1},
        {{"en", "de"}, 0, 0},
        {{"en", "de"}, 2, -1},
        {{}, 0, -1},          // a list without items selects nothing
        {{"a"}, 0xFFFF, -1},  // how the writer stores "nothing"
    };
    for (const auto& c : cases)
    {
        std::string payload = B::u16(static_cast<uint32_t>(c.items.size()));
        for (const auto& item : c.items)
            payload += B::text(item);
        payload += B::u16(c.stored);
        OEMRoot holder;
        ASSERT_TRUE(load(holder, B::blob(B::group("", {B::value(6, "L", payload)}))).ok);
        const OEMValue& list = *holder.root()->value("L");
        EXPECT_EQ(list.getItemCount(), static_cast<int32_t>(c.items.size()));
        EXPECT_EQ(list.getSelectedIndex(), c.selected) << c.stored;
    }
}

// Children without a name must still be read in full to reach the record behind them. A dropped
// group takes its whole content along, so "Deeper" does not move up. The counts cover only what
// was kept: two values are stored and one remains. The root itself may be unnamed.
TEST(OEMBlobFormat, UnnamedChildrenAreReadAndDropped)
{
    const std::string bytes = B::blob(B::group("", {B::value(1, "", B::u32(1)), B::value(0, "Kept", "\x01")},
                                              {B::group("", {B::value(5, "Inner", B::text("x"))}, {B::group("Deeper")}),
                                               B::group("Named")}));
    OEMRoot holder;
    ASSERT_TRUE(load(holder, bytes).ok);
    const Group& root = *holder.root();
    EXPECT_EQ(root.valueCount(), 1);
    EXPECT_EQ(root.value(0)->name(), "Kept");
    ASSERT_EQ(root.groupCount(), 1);
    EXPECT_EQ(root.group(0)->name(), "Named");
    EXPECT_FALSE(root.hasGroup("Deeper"));
}

// Every way a blob can be damaged: false, an empty root, one error line that
// says where and what.
TEST(OEMBlobFormat, DamageIsRefusedWithItsOffset)
{
    // This record is 12 bytes long: 2 for `VB`, 1 for the type, 2 for the name length, 1 for "V",
    // 4 for the number, 2 for `VE`.
    const std::string good = B::value(1, "V", B::u32(1));
    // Offsets count from the start of the blob. In "group middle" the header takes 7 bytes, the
    // start of R 9, its `SDGM` with the count 6, and the start of C 9, which gives 31. The path
    // names what has been read so far: type 8 is refused before the value's name is known, so it
    // ends at R. An unnamed root leaves an empty first part, as in `/Flag`.
    const struct { const char* what; std::string bytes; const char* message; } cases[] = {
        {"header", "SDOEMBX" + B::group("R") + "SDOEME0",
         "OEM data refused: expected \"SDOEMB0\" at offset 0, found 53 44 4F 45 4D 42 58"},
        {"group begin", B::blob("SDGX" + B::group("R").substr(4)),
         "OEM data refused: expected \"SDGB\" at offset 7, found 53 44 47 58"},
        {"group middle", B::blob(B::group("R", {}, {"SDGB" + B::text("C") + B::u16(0) + "SDGN" + B::u16(0) + "SDGE"})),
         "OEM data refused: expected \"SDGM\" at offset 31, found 53 44 47 4E in Path=R/C"},
        {"group end", B::blob(B::group("R", {good}).substr(0, 27) + "SDGF"),
         "OEM data refused: expected \"SDGE\" at offset 34, found 53 44 47 46 in Path=R"},
        {"value begin", B::blob(B::group("R", {"VX" + good.substr(2)})),
         "OEM data refused: expected \"VB\" at offset 16, found 56 58 in Path=R"},
        {"value end", B::blob(B::group("R", {B::value(1, "V", B::u32(1), "VF")})),
         "OEM data refused: expected \"VE\" at offset 26, found 56 46 in Path=R/V"},
        {"type 8", B::blob(B::group("R", {B::value(8, "T", "")})),
         "OEM data refused: value type 8 at offset 18 is not one of 0 to 7 in Path=R"},
        {"Bool 2", B::blob(B::group("", {B::value(0, "Flag", "\x02")})),
         "OEM data refused: Bool byte 2 at offset 24 is neither 0 nor 1 in Path=/Flag"},
        {"short String", B::blob(B::group("R", {B::value(5, "S", B::u16(5000) + "abc")})).substr(0, 29),
         "OEM data refused: ends at offset 29 inside a String of length 5000 in Path=R/S"},
        {"short trailer", B::blob(B::group(""), "SDOEME"),
         "OEM data refused: ends at offset 31 inside the trailer"},
        {"empty", "", "OEM data refused: ends at offset 0 inside the mark \"SDOEMB0\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        OEMRoot holder;
        // Old content in the holder shows that a failed load clears it instead of leaving it or
        // mixing it with the new.
        holder.root()->addValue("Old", OEMPayload(true));
        const Loaded loaded = load(holder, c.bytes);
        EXPECT_FALSE(loaded.ok);
        EXPECT_TRUE(isEmptyRoot(*holder.root())); // never the old data
        ASSERT_EQ(loaded.lines.size(), 1u);
        EXPECT_EQ(loaded.lines[0].level, Log::levError);
        EXPECT_EQ(loaded.lines[0].function, "loadOEMBlob");
        EXPECT_EQ(loaded.lines[0].message, c.message);
    }
}

// The trailer is only counted, not compared: any 7 bytes will do, and what follows them is
// ignored, as with the 13 bytes of "anythingafter". One byte too few fails, as the longest prefix
// shows.
TEST(OEMBlobFormat, EveryPrefixFailsAndAnyTrailerLoads)
{
    const std::string root = B::group("R", {B::value(5, "S", B::text("text")), B::value(7, "X", B::u32(2) + "ab")},
                                      {B::group("C", {B::value(0, "B", "\x01")})});
    const std::string full = B::blob(root);
    for (size_t length = 0; length < full.size(); ++length)
    {
        OEMRoot holder;
        EXPECT_FALSE(load(holder, full.substr(0, length)).ok) << length;
        EXPECT_TRUE(isEmptyRoot(*holder.root()));
    }
    for (const std::string& tail : {std::string("SDOEME0"), std::string(7, '\0'), std::string("anythingafter")})
    {
        OEMRoot holder;
        EXPECT_TRUE(load(holder, B::blob(root, tail)).ok) << tail;
        EXPECT_EQ(holder.root()->value("C/B")->getBool(), true);
    }
}

// Reading into a group that already has a value or a child is refused before the stream moves.
// That is why `readNew` can still read the record from its beginning afterwards.
TEST(OEMBlobFormat, ReadWantsAnEmptyGroup)
{
    const std::string record = B::group("R", {B::value(1, "V", B::u32(1))});
    Group filled("X");
    filled.addValue("v", OEMPayload(true));
    Utils::PointerRandomAccessStream in(record.data(), record.size());
    EXPECT_FALSE(filled.read(in));
    EXPECT_EQ(in.tell(), 0); // nothing read
    EXPECT_EQ(filled.name(), "X");

    Group withChild;
    withChild.addGroup("c");
    EXPECT_FALSE(withChild.read(in));

    const std::unique_ptr<Group> fresh = Group::readNew(in);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->value("V")->getInt32(), 1);
    EXPECT_EQ(Group::readNew(in), nullptr); // nothing left
}

TEST(OEMBlobFormat, AfterAFailedLoadLookupsFindNothing)
{
    OEMRoot holder;
    ASSERT_TRUE(load(holder, B::blob(B::group("", {B::value(1, "V", B::u32(1))}))).ok);
    ASSERT_TRUE(holder.root()->hasValue("V"));
    // The Bool byte 5 is damage, so this load fails after one that worked.
    EXPECT_FALSE(load(holder, B::blob(B::group("", {B::value(0, "V", "\x05")}))).ok);
    EXPECT_FALSE(holder.root()->hasValue("V"));
    TestSupport::ScopedLogCapture capture;
    // `hasValue` answers false for a missing name, while `value` throws, so callers that are
    // unsure must ask first.
    EXPECT_THROW(holder.root()->value("V"), OEM::OEMError);
}

} // namespace
