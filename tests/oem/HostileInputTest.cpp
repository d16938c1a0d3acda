/*
 * Feeds hand-assembled record bytes to the OEM reader and trees built in memory to the writers,
 * and checks where each of them stops. Reader cases pass a blob through a stream to loadOEMBlob,
 * two of them with a stream that records how much was asked for. Writer cases fill a group, save
 * it into a growing memory stream and, where saving succeeds, load the result again. A refusal
 * shows as a false return plus one captured log line, so the capture has to exist before the call
 * whose message is checked.
 */
#include "core/PointerRandomAccessStream.h"
#include "oem/OEMLimits.h"
#include "oem/OEMRoot.h"
#include "oem/RecordLimits.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/OEMRecordBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

namespace B = TestSupport::OEMBytes;
using OEM::Group;

std::vector<uint8_t> toBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A declared length of almost 4 GiB with three bytes behind it: the reader
// must neither ask the stream for it in one piece nor allocate it.
TEST(OEMHostileInput, HugeBinaryLengthCostsOnlyWhatArrives)
{
    // The length field claims 4294967295 bytes while only "abc" is meant as data. Anything the
    // helpers place after it counts as payload too, which is why the refusal gives the size of the
    // whole blob as the offset where the data ends.
    const std::string bytes = B::blob(B::group("R", {B::value(7, "X", B::u32(0xFFFFFFFFu) + "abc")}));
    TestSupport::RecordingInStream in(toBytes(bytes));
    TestSupport::ScopedLogCapture capture;
    OEMRoot holder;
    EXPECT_FALSE(loadOEMBlob(holder, in));
    // A reader that passed the declared length straight to the stream would show a request of
    // 4294967295 here.
    EXPECT_LE(in.largestRequest(), 64u * 1024u);
    EXPECT_EQ(in.delivered(), bytes.size());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message, "OEM data refused: ends at offset " + std::to_string(bytes.size()) +
                                              " inside a Binary of length 4294967295 in Path=R/X");
}

// Every request is no larger than the field or text the record needs next.
TEST(OEMHostileInput, TheReaderAsksOnlyForWhatTheRecordNeeds)
{
    const std::string bytes =
        B::blob(B::group("R", {B::value(5, "S", B::text(std::string(300, 's')))}, {B::group("C")}));
    // The extra text lies directly behind a complete blob, so a reader that buffers ahead would
    // deliver more than bytes.size().
    TestSupport::RecordingInStream in(toBytes(bytes + "never read"));
    OEMRoot holder;
    ASSERT_TRUE(loadOEMBlob(holder, in));
    // The 300 characters of the String are the longest single piece in this blob; a larger request
    // would mean that fields were read together.
    EXPECT_EQ(in.largestRequest(), 300u);
    EXPECT_EQ(in.delivered(), bytes.size()); // nothing after the trailer
}

TEST(OEMHostileInput, NestingIsBoundedAtAThousandLevels)
{
    // The first two rows sit on either side of the limit, 1000 and 1001 levels; the last is far
    // past it and has to end in the same refusal.
    const struct { uint32_t depth; bool loads; } cases[] = {
        {OEM::maxGroupDepth, true},
        {OEM::maxGroupDepth + 1, false},
        {100000, false},
    };
    for (const auto& c : cases)
    {
        const std::string bytes = B::blob(B::nestedGroups(c.depth));
        Utils::PointerRandomAccessStream in(bytes.data(), bytes.size());
        TestSupport::ScopedLogCapture capture;
        OEMRoot holder;
        EXPECT_EQ(loadOEMBlob(holder, in), c.loads) << c.depth;
        if (c.loads)
        {
            // The root is itself the first level, so the path below it has depth - 1 steps: 999
            // times "g/" for 1000 levels. The lookup accepts the slash this leaves at the end.
            std::string path;
            for (uint32_t i = 1; i < c.depth; ++i)
                path += "g/";
            EXPECT_TRUE(holder.root()->hasGroup(path));
            // What loads can be written again, and reads back the same.
            TestSupport::GrowingMemoryStream out;
            EXPECT_TRUE(saveOEMBlob(holder, out));
            EXPECT_EQ(out.bytes(), toBytes(bytes));
        }
        else
        {
            ASSERT_EQ(capture.lines().size(), 1u);
            EXPECT_NE(capture.lines()[0].message.find("groups nested deeper than 1000 levels at offset "),
                      std::string::npos);
        }
    }
}

TEST(OEMHostileInput, AGroupHoldsUpTo65535Values)
{
    // The values are numbered from 0, so the last of the 65535 is "v65534". Reading it back shows
    // that the count survived as an unsigned number; as a signed 16-bit one, 65535 would be -1.
    OEMRoot holder;
    Group& root = *holder.root();
    for (uint32_t i = 0; i < OEM::maxRecordCount; ++i)
        root.addValue("v" + std::to_string(i), OEMPayload(int32_t(i)));
    TestSupport::GrowingMemoryStream out;
    ASSERT_TRUE(saveOEMBlob(holder, out));

    OEMRoot back;
    ASSERT_TRUE(loadOEMBlob(back, out));
    EXPECT_EQ(back.root()->valueCount(), 65535);
    EXPECT_EQ(back.root()->value("v65534")->getInt32(), 65534);
}

// At each limit the writer still writes; one past it, it refuses before the
// first byte and names the path and the limit.
TEST(OEMHostileInput, WritersRefuseWhatWouldNotReadBackTheSame)
{
    const std::string longest(OEM::maxTextBytes, 'x');
    const std::string tooLong(OEM::maxTextBytes + 1, 'x');
    const auto items = [](size_t count, const std::string& item) { return std::vector<std::string>(count, item); };
    // Each row fills a fresh root. The name-and-type row counts the bar between the two: 65534 + 1
    // + 1 = 65536 bytes. The root is level one, so "deepest" adds 999 groups and "too deep" adds
    // 1000. The rows with too many values or groups repeat one name, since adding does not reject
    // duplicates.
    const struct
    {
        const char* what;
        std::function<void(Group&)> build;
        // Only the start of the reported path. "/xxx" therefore matches a name of 65536
        // characters, and "/a" ends before the zero byte, which a C string could not carry.
        const char* path;
        const char* reason; // empty: written
    } cases[] = {
        {"longest name", [&](Group& r) { r.addGroup(longest); }, "", ""},
        {"name too long", [&](Group& r) { r.addGroup(tooLong); }, "/xxx", "a name with its type of 65536 bytes, more than 65535"},
        {"name and type too long", [&](Group& r) { r.addGroup(longest.substr(1), "t"); }, "/xxx", "a name with its type of 65536 bytes, more than 65535"},
        {"name with a bar", [](Group& r) { r.addGroup("Settings")->addValue("a|b", OEMPayload(true)); }, "/Settings/a|b", "a name holding \"|\""},
        {"name with a zero byte", [](Group& r) { r.addGroup(std::string("a\0b", 3)); }, "/a", "a name holding a zero byte"},
        {"type with a zero byte", [](Group& r) { r.addValue("v", OEMPayload(true), std::string("t\0", 2)); }, "/v", "a type holding a zero byte"},
        {"longest String", [&](Group& r) { r.addValue("S", OEMPayload(longest)); }, "", ""},
        {"String too long", [&](Group& r) { r.addValue("S", OEMPayload(tooLong)); }, "/S", "a String of 65536 bytes, more than 65535"},
        {"String with a zero byte", [](Group& r) { r.addValue("S", OEMPayload(std::string("a\0", 2))); }, "/S", "a String holding a zero byte"},
        {"longest item", [&](Group& r) { r.addValue("L", OEMPayload(items(1, longest), 0)); }, "", ""},
        {"item too long", [&](Group& r) { r.addValue("L", OEMPayload(items(2, tooLong), 0)); }, "/L", "an item of 65536 bytes, more than 65535"},
        {"item with a zero byte", [&](Group& r) { r.addValue("L", OEMPayload(items(1, std::string(1, '\0')), 0)); }, "/L", "an item holding a zero byte"},
        {"most items", [&](Group& r) { r.addValue("L", OEMPayload(items(65535, "i"), 65534)); }, "", ""},
        {"too many items", [&](Group& r) { r.addValue("L", OEMPayload(items(65536, "i"), 0)); }, "/L", "65536 items, more than 65535"},
        {"too many values", [](Group& r) { for (int i = 0; i <= 65535; ++i) r.addValue("v", OEMPayload(true)); }, "", "65536 values, more than 65535"},
        {"too many groups", [](Group& r) { for (int i = 0; i <= 65535; ++i) r.addGroup("g"); }, "", "65536 child groups, more than 65535"},
        {"deepest", [](Group& r) { Group* g = &r; for (int i = 1; i < OEM::maxGroupDepth; ++i) g = g->addGroup("g"); }, "", ""},
        {"too deep", [](Group& r) { Group* g = &r; for (int i = 1; i <= OEM::maxGroupDepth; ++i) g = g->addGroup("g"); }, "", "groups nested deeper than 1000 levels"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        OEMRoot holder;
        c.build(*holder.root());
        TestSupport::GrowingMemoryStream out;
        TestSupport::ScopedLogCapture capture;
        const bool written = saveOEMBlob(holder, out);
        EXPECT_EQ(written, std::string(c.reason).empty());
        if (written)
        {
            OEMRoot back;
            EXPECT_TRUE(loadOEMBlob(back, out));
            continue;
        }
        // The tree is judged before output begins, so a refusal leaves no partial blob behind.
        EXPECT_TRUE(out.bytes().empty());
        ASSERT_EQ(capture.lines().size(), 1u);
        const std::string& message = capture.lines()[0].message;
        EXPECT_EQ(capture.lines()[0].function, "saveOEMBlob");
        EXPECT_NE(message.find(std::string("holding ") + c.reason), std::string::npos) << message;
        // Searching backwards from position 0 can match only there, which makes this a test for a
        // prefix.
        EXPECT_EQ(message.rfind(std::string("Refused to write Path=") + c.path, 0), 0u) << message;
    }
}

TEST(OEMHostileInput, TheOtherWritersRefuseTheSameWay)
{
    Group root;
    // The faulty value lies two steps below the root, so the path in the message shows whether a
    // value written by itself still reports its place in the whole tree.
    OEMValue* bad = root.addGroup("UI")->addValue("Title", OEMPayload(std::string("a\0b", 3)));
    TestSupport::GrowingMemoryStream out;
    TestSupport::ScopedLogCapture capture;
    EXPECT_FALSE(bad->write(out));
    EXPECT_FALSE(root.write(out));
    EXPECT_TRUE(out.bytes().empty());
    // One line for each refused call, in call order; writing the root must not log the value a
    // second time through OEMValue::write.
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0].function, "OEMValue::write");
    EXPECT_EQ(capture.lines()[1].function, "OEM::Group::write");
    EXPECT_EQ(capture.lines()[0].message, "Refused to write Path=/UI/Title holding a String holding a zero byte");
}

// The check takes a plain size, so the boundary can be tested without allocating 4 GiB. An empty
// result means accepted.
TEST(OEMHostileInput, BinaryBlocksBelowFourGiB)
{
    EXPECT_EQ(OEM::binarySizeRefusal(0), "");
    EXPECT_EQ(OEM::binarySizeRefusal(0xFFFFFFFFull), "");
    // Cut to 32 bits, this size would become 0 and the next one 0xFFFFFFFF, both accepted above,
    // so the two lines also catch a check that narrows before comparing.
    EXPECT_EQ(OEM::binarySizeRefusal(0x100000000ull), "a Binary of 4294967296 bytes, 4 GiB or more");
    EXPECT_NE(OEM::binarySizeRefusal(UINT64_MAX), "");
}

} // namespace
