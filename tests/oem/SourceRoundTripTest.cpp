/*
 * Sends trees of groups and values through the XML source and back and checks that nothing changes
 * on the way. A table of tree cases feeds the main test, which dumps each tree into a temporary
 * folder, reads the dump back and compares the two blobs byte for byte. Further tests look at the
 * text of the dump itself, using two entries of the same table by position, and at the names and
 * extensions of the files that hold Binary values. The fixtures write the XML and its files
 * together, because the reader needs both in one folder.
 */
#include "core/PointerRandomAccessStream.h"
#include "oem/OEMRoot.h"
#include "oem/OemSource.h"

#include "tests/oem/SourceFixtures.h"
#include "tests/oem/TreeCompare.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{

using OEM::Group;

const std::string awkward = "&<>\"'";
// Broken in three ways: 0xFF never occurs in UTF-8, 0xC3 wants a continuation byte but gets '(',
// and 0x80 continues nothing.
const std::string notUtf8 = "\xFF\xC3(\x80";
// XML attribute parsing turns a raw tab or line break into a blank, and XML 1.0 cannot hold 0x01
// even as a character reference.
const std::string controls = "a\tb\nc\rd\x01";

// The root counts as the first level, so 1000 levels add 999 groups, L1 to L999, and one level
// returns the root itself.
Group* nested(Group& root, int levels)
{
    Group* g = &root;
    for (int i = 1; i < levels; ++i)
        g = g->addGroup("L" + std::to_string(i));
    return g;
}

// Trees the writer takes, each a case of the source's hard parts.
struct TreeCase
{
    const char* what;
    // Fills a root that buildTree() has already made with the name and type below.
    std::function<void(Group&)> build;
    const char* rootName = "";
    const char* rootType = "";
};

// The order matters: TheDumpShowsNumbersAndTextsReadably takes entries 1 and 3 by index, so new
// cases belong after those.
const TreeCase trees[] = {
    {"every value type",
     [](Group& r) {
         Group* g = r.addGroup("Kinds");
         g->addValue("Bool", OEMPayload(true));
         g->addValue("Int32", OEMPayload(int32_t(42)));
         g->addValue("Int64", OEMPayload(int64_t(-42)));
         // 0.1 has no exact binary form, so the text needs enough digits to give the same bits
         // again: up to 9 for a float and 17 for a double.
         g->addValue("Float", OEMPayload(0.1f));
         g->addValue("Double", OEMPayload(0.1));
         g->addValue("String", OEMPayload("text"));
         g->addValue("List", OEMPayload(std::vector<std::string>{"en", "de"}, 1));
         const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 1};
         g->addValue("Picture", OEMPayload(png, sizeof png));
     }},
    {"NaN bits, -0.0, limits, colours",
     [](Group& r) {
         r.addValue("SNaN", OEMPayload::fromFloatBits(0x7F800001u));
         // A negative NaN with a payload of 1; a plain "nan" in the text would lose both the sign
         // and the payload.
         r.addValue("NegNaN", OEMPayload::fromDoubleBits(0xFFF8000000000001ull));
         r.addValue("Inf", OEMPayload::fromFloatBits(0x7F800000u));
         r.addValue("NegZeroF", OEMPayload(-0.0f));
         r.addValue("NegZeroD", OEMPayload(-0.0));
         r.addValue("TinyF", OEMPayload::fromFloatBits(1u));
         r.addValue("TinyD", OEMPayload::fromDoubleBits(1u));
         r.addValue("MaxF", OEMPayload(3.4028235e38f));
         r.addValue("MaxD", OEMPayload(1.7976931348623157e308));
         r.addValue("Int32Min", OEMPayload(int32_t(INT32_MIN)));
         r.addValue("Int32Max", OEMPayload(int32_t(INT32_MAX)));
         r.addValue("Int64Min", OEMPayload(int64_t(INT64_MIN)));
         r.addValue("Int64Max", OEMPayload(int64_t(INT64_MAX)));
         // The lowest byte comes first in the colour form, so 0x00332211 is dumped as #112233. The
         // next value has a bit above the low 24 and stays decimal, 20128273.
         r.addValue("TextColor", OEMPayload(int32_t(0x00332211)));
         r.addValue("HighColor", OEMPayload(int32_t(0x01332211)));
         r.addValue("NegativeColor", OEMPayload(int32_t(-1)));
     }},
    {"empty texts and markup characters",
     [](Group& r) {
         r.addValue("Empty", OEMPayload(""));
         r.addValue(awkward, OEMPayload(awkward), awkward);
         r.addValue("Blanks", OEMPayload("  two  blanks  "));
         // Text that already looks like references must come back as these 11 characters, not as
         // "A&".
         r.addValue("Entity", OEMPayload("&#x41;&amp;"));
         r.addValue("Items", OEMPayload(std::vector<std::string>{"", awkward, " "}, 0));
         r.addGroup(awkward, awkward);
     }},
    {"non-UTF-8 bytes and control characters",
     [](Group& r) {
         r.addValue(notUtf8, OEMPayload(notUtf8), notUtf8);
         r.addValue(controls, OEMPayload(controls), controls);
         // Well-formed UTF-8 that is still awkward: a byte order mark, U+FFFE and U+FFFF, which
         // XML 1.0 forbids, and DEL.
         r.addValue("Specials", OEMPayload("\xEF\xBB\xBF \xEF\xBF\xBE \xEF\xBF\xBF \x7F"));
         r.addValue("List", OEMPayload(std::vector<std::string>{notUtf8, controls}, -1));
         r.addGroup(controls, notUtf8)->addGroup(notUtf8);
     }},
    {"empty lists",
     [](Group& r) {
         r.addValue("None", OEMPayload(std::vector<std::string>{}, -1));
         r.addValue("Unselected", OEMPayload(std::vector<std::string>{"a"}, -1));
     }},
    {"empty and 1 MiB Binaries",
     [](Group& r) {
         r.addValue("Empty", OEMPayload(nullptr, 0));
         std::vector<uint8_t> big(1 << 20);
         // The low byte of i * 7 repeats every 256 bytes; i >> 9 shifts the pattern by one every
         // 512, so byte 0 is 0 and byte 512 is 1. Blocks lost or swapped would therefore show.
         for (size_t i = 0; i < big.size(); ++i)
             big[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
         r.addValue("Big", OEMPayload::fromBytes(std::move(big)));
     }},
    {"types holding |", [](Group& r) { r.addGroup("G", "a|b")->addValue("V", OEMPayload(1.5), "|x|"); }},
    {"named root with type", [](Group& r) { r.addGroup("x", "y"); }, "Top", "root|type"},
    {"unnamed root", [](Group& r) { r.addGroup("Settings")->addValue("RegistryPath", OEMPayload("A\\B")); }},
    {"1,000 levels of nesting",
     [](Group& r) {
         Group* deepest = nested(r, 1000);
         deepest->addValue("Deepest", OEMPayload(int32_t(1)));
         deepest->addValue("Items", OEMPayload(std::vector<std::string>{"x"}, 0));
     }},
    {"duplicate names",
     [](Group& r) {
         // Two values and a group share one name, and two groups share another; a reader that
         // merged or looked up entries by name would change the blob.
         r.addValue("V", OEMPayload(int32_t(1)));
         r.addValue("V", OEMPayload("second"));
         r.addGroup("Fonts")->addValue("Size", OEMPayload(int32_t(9)));
         r.addGroup("Fonts");
         r.addGroup("V");
     }},
};

// The caller owns the result and hands it to an OEMRoot, which the blob writer takes.
std::unique_ptr<Group> buildTree(const TreeCase& c)
{
    auto root = std::make_unique<Group>(c.rootName, c.rootType);
    c.build(*root);
    return root;
}

// Blobs are compared with EXPECT_TRUE on ==, so a mismatch in the 1 MiB case reports two sizes
// instead of printing all the bytes.
TEST(OEMSource, EveryTreeComesBackWithTheSameBytes)
{
    for (const auto& c : trees)
    {
        SCOPED_TRACE(c.what);
        const OEMRoot holder(buildTree(c));
        const std::string original = OEMTest::blobOf(holder);
        // buildFromSource() returns an empty string for a refused source; an empty original would
        // then compare equal to it.
        ASSERT_FALSE(original.empty());
        TestSupport::TempDir dir;
        const OEM::SourceDump dump = OEMTest::writeDump(*holder.root(), dir.path());

        TestSupport::ScopedLogCapture capture;
        const std::string rebuilt = OEMTest::buildFromSource(dump.xml, dir.path());
        EXPECT_TRUE(rebuilt == original) << "rebuilt " << rebuilt.size() << " bytes of " << original.size();

        // The rebuilt tree dumps to the same text: the dump is deterministic.
        OEMRoot back;
        Utils::PointerRandomAccessStream in(rebuilt.data(), rebuilt.size());
        // Stops here on failure, since the next line dereferences the root that was loaded.
        ASSERT_TRUE(loadOEMBlob(back, in));
        EXPECT_EQ(OEM::writeSource(*back.root()).xml, dump.xml);
    }
}

TEST(OEMSource, TheDumpShowsNumbersAndTextsReadably)
{
    const OEMRoot holder(buildTree(trees[1]));
    const std::string xml = OEM::writeSource(*holder.root()).xml;
    // The signalling NaN is written as Bits, while the smallest float, bit pattern 1, has a
    // readable value with nine digits.
    for (const char* expected :
         {R"(<Float Name="SNaN" Bits="0x7F800001" />)", R"(<Double Name="NegZeroD" Value="-0" />)",
          R"(<Int32 Name="TextColor" Value="#112233" />)", R"(<Int32 Name="HighColor" Value="20128273" />)",
          R"(<Int32 Name="NegativeColor" Value="-1" />)", R"(<Int64 Name="Int64Min" Value="-9223372036854775808" />)",
          R"(<Float Name="TinyF" Value="1.40129846e-45" />)"})
        EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n" << xml;

    const OEMRoot texts(buildTree(trees[3]));
    const std::string hexXml = OEM::writeSource(*texts.root()).xml;
    // Two hex digits for each byte: FF, C3, 28 for '(' and 80. The text below likewise starts 61
    // 09 62 for a, tab, b.
    EXPECT_NE(hexXml.find(R"(NameHex="FFC32880")"), std::string::npos) << hexXml;
    EXPECT_NE(hexXml.find(R"(ValueHex="6109620A630D6401")"), std::string::npos) << hexXml;
}

// Names from the file are not trusted: whatever they hold, each Binary gets
// a file of its own inside files/, and the round trip holds.
TEST(OEMSource, HostileValueNamesStayInsideTheFilesFolder)
{
    auto root = std::make_unique<Group>();
    const uint8_t html[] = "<!DOCTYPE html><p>x</p>";
    const uint8_t data[] = {1, 2, 3};
    // Groups of names that could collide: two that differ only after 300 characters, three that
    // differ only in case, and three that differ in one character a file name here may not
    // contain.
    const std::vector<std::string> names = {"../../x", "/abs", std::string(300, 'n'), std::string(300, 'n') + "2",
                                            "Logo", "LOGO", "logo", "a/b", "a?b", "a*b", ".hidden", "..",
                                            "x.xml", "\xC3\xA9"};
    for (const std::string& name : names)
        root->addValue(name, OEMPayload(data, sizeof data));
    // The array ends with the literal's terminating zero, which is not part of the content, hence
    // the - 1.
    root->addGroup("..")->addValue("..", OEMPayload(html, sizeof html - 1));
    root->addGroup("/etc")->addValue("passwd", OEMPayload(data, sizeof data));
    const OEMRoot holder(std::move(root));

    const OEM::SourceDump dump = OEM::writeSource(*holder.root());
    // One file for each listed name, plus the two values inside groups.
    ASSERT_EQ(dump.files.size(), names.size() + 2);
    std::set<std::string> folded;
    for (const OEM::SourceDump::File& file : dump.files)
    {
        SCOPED_TRACE(file.name);
        ASSERT_EQ(file.name.rfind("files/", 0), 0u);
        const std::string name = file.name.substr(6);
        EXPECT_LE(name.size(), 100u);
        EXPECT_NE(name[0], '.');
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-"),
                  std::string::npos);
        EXPECT_FALSE(name.size() >= 4 && name.compare(name.size() - 4, 4, ".xml") == 0);
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // On a file system that ignores case, Logo and LOGO would be one file, and the later write
        // would replace the earlier one.
        EXPECT_TRUE(folded.insert(lower).second) << "a clash ignoring case";
    }
    // The two grouped values come last, in the order they were added. The path "/etc/passwd" gives
    // _etc_passwd, and "../.." gives _.._.. so that the name does not start with a dot.
    EXPECT_EQ(dump.files.back().name, "files/_etc_passwd.bin");
    EXPECT_EQ(dump.files[dump.files.size() - 2].name, "files/_.._...html");

    TestSupport::TempDir dir;
    OEMTest::writeDump(*holder.root(), dir.path());
    // The folder was filled from a second dump while the XML is from the first, so this also
    // relies on both giving the same file names.
    EXPECT_TRUE(OEMTest::buildFromSource(dump.xml, dir.path()) == OEMTest::blobOf(holder));
}

// The extension comes from the leading bytes. HTML is recognised after a byte order mark and
// blanks and in either case, while an XML prolog or a PNG signature cut short falls back to .bin.
TEST(OEMSource, FileExtensionsFollowTheContent)
{
    const struct
    {
        std::string bytes;
        const char* extension;
    } cases[] = {
        {std::string("\x89PNG\r\n\x1A\n", 8), ".png"}, {"\xFF\xD8\xFF\xE0", ".jpg"},
        {"BM....", ".bmp"},                            {"\xEF\xBB\xBF\n  <!doctype HTML>", ".html"},
        {"<html lang=en>", ".html"},                   {"<?xml version=\"1.0\"?><OEM/>", ".bin"},
        {"\x89PNG", ".bin"},                           {"plain", ".bin"},
    };
    for (const auto& c : cases)
    {
        auto root = std::make_unique<Group>();
        root->addValue("V", OEMPayload(c.bytes.data(), c.bytes.size()));
        const OEMRoot holder(std::move(root));
        const OEM::SourceDump dump = OEM::writeSource(*holder.root());
        ASSERT_EQ(dump.files.size(), 1u);
        EXPECT_EQ(dump.files[0].name, std::string("files/V") + c.extension) << c.bytes;
    }
}

} // namespace
