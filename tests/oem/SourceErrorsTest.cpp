#include "oem/OEMLimits.h"
#include "oem/OemSource.h"

#include "tests/oem/SourceFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GuardedFifo.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace
{

// The declaration and the opening OEM element take one line each. Adding or removing a line here
// shifts the expected line of nearly every case.
std::string inRoot(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<OEM>\n" + body + "\n</OEM>\n";
}

// Every error of the source with the line it is reported on (the body starts
// on line 3) and a part of its message.
TEST(OEMSourceErrors, EachErrorNamesItsLine)
{
    const struct
    {
        // A std::string and not a C string, because one source holds a zero byte in the middle.
        std::string source;
        int32_t line;
        // Just a part of the text is compared, so the rest of the message may change. For a list
        // of n items Selected runs from -1 to n - 1: two items give "-1 .. 1", and an empty list
        // "-1 .. -1", so there even 0 is refused. In the last row 65535 bytes of name, 1 of type
        // and 1 more byte to join them make 65537.
        const char* message;
    } cases[] = {
        {"<OEM>\n<Group Name=\"a\">\n</OEM>", 3, "not well-formed"},
        {"<OEM><Bool Name='a' Value='true'></OEM>", 1, "not well-formed"},
        {"", 1, "not well-formed"},
        {"<?xml version=\"1.0\"?>\n<!-- only a comment -->\n", 1, "no OEM element"},
        {"<Root/>", 1, "not 'OEM'"},
        {"<OEM/>\n<OEM/>", 2, "a second document element"},
        {std::string("<OEM>\n<String Name='a' Value='x\0y'/></OEM>", 41), 2, "a zero byte"},
        {"<OEM>\n\n<String Name='a' Value='\xC3'/></OEM>", 3, "not UTF-8"},
        {inRoot("<Strnig Name=\"a\" Value=\"b\"/>"), 3, "unknown element 'Strnig'"},
        {inRoot("<Int32 Name=\"a\" Vaule=\"1\"/>"), 3, "unknown attribute 'Vaule'"},
        {inRoot("<Group Name=\"g\" Value=\"1\"/>"), 3, "unknown attribute 'Value'"},
        {inRoot("<StringList Name=\"l\">\n<Entry Value=\"x\"/></StringList>"), 4, "unknown element 'Entry'"},
        {inRoot("<Bool Name=\"a\" Value=\"true\"><Bool Name=\"b\" Value=\"true\"/></Bool>"), 3, "unknown element"},
        {inRoot("<String Name=\"a\">text</String>"), 3, "values go in attributes"},
        {inRoot("<Group Name=\"g\">\nloose text\n</Group>"), 4, "values go in attributes"},
        {inRoot("<Bool Value=\"true\"/>"), 3, "a missing Name"},
        {inRoot("<Group Name=\"\"/>"), 3, "an empty Name"},
        {inRoot("<Group Type=\"t\"/>"), 3, "a missing Name"},
        {inRoot("<Bool Name=\"a|b\" Value=\"true\"/>"), 3, "a name holding \"|\""},
        {inRoot("<Bool NameHex=\"6100\" Value=\"true\"/>"), 3, "a name holding a zero byte"},
        {inRoot("<Bool NameHex=\"610\" Value=\"true\"/>"), 3, "not an even number of hex digits"},
        {inRoot("<Bool Name=\"a\" NameHex=\"61\" Value=\"true\"/>"), 3, "both Name and NameHex"},
        {inRoot("<String Name=\"a\" ValueHex=\"6100\"/>"), 3, "a String holding a zero byte"},
        {inRoot("<Int32 Name=\"a\"/>"), 3, "a missing Value"},
        {inRoot("<Float Name=\"a\"/>"), 3, "a missing Value"},
        {inRoot("<StringList Name=\"l\"><Item/></StringList>"), 3, "a missing Value"},
        {inRoot("<Binary Name=\"b\"/>"), 3, "a missing File or Hex"},
        {inRoot("<Int32 Name=\"a\" Value=\"2147483648\"/>"), 3, "'2147483648' is out of range"},
        {inRoot("<Int32 Name=\"a\" Value=\"-2147483649\"/>"), 3, "out of range"},
        {inRoot("<Int32 Name=\"a\" Value=\"0x100000000\"/>"), 3, "out of range"},
        {inRoot("<Int64 Name=\"a\" Value=\"9223372036854775808\"/>"), 3, "out of range"},
        {inRoot("<Int32 Name=\"a\" Value=\"12abc\"/>"), 3, "'12abc' is not a number"},
        {inRoot("<Int32 Name=\"a\" Value=\" 12\"/>"), 3, "is not a number"},
        {inRoot("<Int32 Name=\"a\" Value=\"\"/>"), 3, "is not a number"},
        {inRoot("<Int64 Name=\"a\" Value=\"0x\"/>"), 3, "is not a number"},
        {inRoot("<Int32 Name=\"a\" Value=\"#12345\"/>"), 3, "is not #RRGGBB"},
        {inRoot("<Int64 Name=\"a\" Value=\"#123456\"/>"), 3, "is not a number"},
        {inRoot("<Double Name=\"a\" Value=\"1,5\"/>"), 3, "'1,5' is not a decimal number"},
        {inRoot("<Double Name=\"a\" Value=\"nan\"/>"), 3, "is not a decimal number"},
        {inRoot("<Double Name=\"a\" Value=\"1e999\"/>"), 3, "out of range"},
        {inRoot("<Float Name=\"a\" Value=\"1e39\"/>"), 3, "out of range"},
        {inRoot("<Float Name=\"a\" Value=\"1e-50\"/>"), 3, "out of range"},
        {inRoot("<Float Name=\"a\" Bits=\"0x123456789\"/>"), 3, "up to 8 hex digits"},
        {inRoot("<Double Name=\"a\" Value=\"1\" Bits=\"0x1\"/>"), 3, "both Value and Bits"},
        {inRoot("<Bool Name=\"a\" Value=\"True\"/>"), 3, "neither true nor false"},
        {inRoot("<StringList Name=\"l\" Selected=\"2\"><Item Value=\"a\"/><Item Value=\"b\"/></StringList>"), 3,
         "Selected 2 is outside -1 .. 1"},
        {inRoot("<StringList Name=\"l\" Selected=\"0\"/>"), 3, "Selected 0 is outside -1 .. -1"},
        {inRoot("<StringList Name=\"l\" Selected=\"-2\"/>"), 3, "outside"},
        {inRoot("<StringList Name=\"l\" Selected=\"x\"/>"), 3, "not a decimal number"},
        {inRoot("\n<Binary Name=\"b\" File=\"missing.png\"/>"), 4, "missing.png': No such file or directory"},
        {inRoot("<Binary Name=\"b\" File=\"\"/>"), 3, "an empty File"},
        {inRoot("<Binary Name=\"b\" File=\"/etc/passwd\"/>"), 3, "File '/etc/passwd' is an absolute path"},
        {inRoot("<Binary Name=\"b\" File=\"a/../../b\"/>"), 3, "File 'a/../../b' leads out of the source's folder"},
        {inRoot("<Binary Name=\"b\" Hex=\"ABC\"/>"), 3, "not an even number of hex digits"},
        {inRoot("<String Name=\"a\" Value=\"" + std::string(65536, 'x') + "\"/>"), 3,
         "a String of 65536 bytes, more than 65535"},
        {inRoot("<Bool Name=\"" + std::string(65535, 'n') + "\" Type=\"t\" Value=\"true\"/>"), 3,
         "a name with its type of 65537 bytes"},
    };
    for (const auto& c : cases)
    {
        // Two sources are longer than 65535 bytes, so the trace is cut to keep a failure readable.
        SCOPED_TRACE(c.source.substr(0, 200));
        // An empty folder for each case, so missing.png is sure not to be there.
        TestSupport::TempDir dir;
        const OEM::SourceReadResult result = OEM::readSource(c.source, dir.path(), OEM::diskFileReader());
        // A failed read hands out no partly built tree.
        EXPECT_EQ(result.root, nullptr);
        // Stops before the error is dereferenced below.
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->line, c.line) << result.error->text;
        EXPECT_NE(result.error->text.find(c.message), std::string::npos) << result.error->text;
    }
}

// Joins count copies of piece; a line end inside piece puts each copy on a line of its own, which
// makes the line of the nth copy easy to compute.
std::string repeated(const std::string& piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

TEST(OEMSourceErrors, CountAndNestingLimitsStopAtTheFirstElementBeyond)
{
    const size_t limit = OEM::maxRecordCount;
    const struct
    {
        std::string body;
        int32_t line;
        const char* message;
    } cases[] = {
        {repeated("<Bool Name=\"v\" Value=\"true\"/>\n", limit + 1), static_cast<int32_t>(3 + limit),
         "more than 65535 values"},
        {repeated("<Group Name=\"g\"/>\n", limit + 1), static_cast<int32_t>(3 + limit), "more than 65535 groups"},
        {"<StringList Name=\"l\">\n" + repeated("<Item Value=\"\"/>\n", limit + 1) + "</StringList>",
         static_cast<int32_t>(4 + limit), "more than 65535 items"},
        {repeated("<Group Name=\"g\">\n", 1000) + repeated("</Group>", 1000), 1002, "nested deeper than 1000"},
        {repeated("<Group Name=\"g\">\n", 1002) + repeated("</Group>", 1002), 1004, "nested deeper than 1002"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // No Binary occurs in these sources, so no file reader and no real folder are needed.
        const OEM::SourceReadResult result = OEM::readSource(inRoot(c.body), ".", OEM::noFileReader());
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->line, c.line) << result.error->text;
        EXPECT_NE(result.error->text.find(c.message), std::string::npos) << result.error->text;
    }

    // Exactly at the limits everything is taken, a value in the deepest group included.
    const std::string atLimit = repeated("<Group Name=\"g\">\n", 999) +
                                "<StringList Name=\"l\" Selected=\"0\"><Item Value=\"x\"/></StringList>" +
                                repeated("</Group>", 999);
    // OEM, 999 groups, the list and its item make 1 + 999 + 1 + 1 = 1002 levels, which just
    // reaches the wider limit, while OEM and the groups make exactly 1000.
    const OEM::SourceReadResult deep = OEM::readSource(inRoot(atLimit), ".", OEM::noFileReader());
    // The streamed text is evaluated when the check fails, which is when the error exists; on
    // success nothing is dereferenced.
    EXPECT_FALSE(deep.error.has_value()) << deep.error->text;
}

// A Binary of 4 GiB is refused from its size, before a byte is read.
TEST(OEMSourceErrors, AFileOf4GiBIsRefusedUnread)
{
    TestSupport::TempDir dir;
    const int fd = ::open(dir.file("huge.bin").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Sets the size without writing data, so on common file systems the file takes almost no disk
    // space. 1 shifted left by 32 is 4294967296, and off_t must be the type shifted, because an
    // int is too narrow for it.
    ASSERT_EQ(::ftruncate(fd, off_t(1) << 32), 0);
    ::close(fd);
    const OEM::SourceReadResult result =
        OEM::readSource(inRoot("<Binary Name=\"b\" File=\"huge.bin\"/>"), dir.path(), OEM::diskFileReader());
    ASSERT_TRUE(result.error.has_value());
    // The exact size in the text shows that it was not cut to 32 bits, where 4 GiB would become 0.
    EXPECT_NE(result.error->text.find("a Binary of 4294967296 bytes, 4 GiB or more"), std::string::npos)
        << result.error->text;
}

// Builds a source whose only Binary is File=args[1] in folder args[0]; exits
// 0 when the build stops with an error naming args[2], 1 otherwise.
const TestSupport::ChildRole readOddBinary("read-odd-binary-file", [](const std::vector<std::string>& args) {
    const OEM::SourceReadResult result = OEM::readSource(
        inRoot("<Binary Name=\"b\" File=\"" + args.at(1) + "\"/>"), args.at(0), OEM::diskFileReader());
    // A read that succeeds gives 1 as well, since there is then no error to look at.
    return result.error && result.error->text.find(args.at(2)) != std::string::npos ? 0 : 1;
});

// A File= that names a FIFO, a link to /dev/zero or a folder stops the build
// at once with what it is; each runs in a child that a hang or an endless
// read into memory cannot outlive.
TEST(OEMSourceErrors, AFileThatIsNoRegularFileIsRefusedUnread)
{
    TestSupport::TempDir dir;
    // Opening a FIFO to read normally waits for a writer, and none comes here, so a reader that
    // opened it plainly would hang.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    // Reading /dev/zero never reaches an end. The expected words name a character device, so it is
    // the link's target that is judged and not the link.
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    const struct
    {
        const char* file;
        const char* words;
    } cases[] = {
        {"pipe", "it is a FIFO, not a regular file"},
        {"zero", "it is a character device, not a regular file"},
        {"folder", "it is a folder, not a regular file"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.file);
        TestSupport::ChildOptions options;
        // In the order the role reads them: folder, file name, expected words.
        options.args = {dir.path(), each.file, each.words};
        const TestSupport::BoundedOutcome outcome = TestSupport::runChildBounded("read-odd-binary-file", options);
        // A wait that lasts too long and a read that eats memory are reported apart, so a failure
        // tells which of the two happened.
        EXPECT_FALSE(outcome.overTime);
        EXPECT_FALSE(outcome.overMemory) << outcome.peakResidentBytes;
        EXPECT_EQ(outcome.exitCode, 0);
    }
}

TEST(OEMSourceErrors, DuplicateNamesWarnWithBothLinesAndTheBuildGoesOn)
{
    const OEM::SourceReadResult result = OEM::readSource(
        inRoot("<Bool Name=\"v\" Value=\"true\"/>\n<Group Name=\"v\"/>\n<Int32 Name=\"v\" Value=\"2\"/>\n"
               "<Group Name=\"v\"/>"),
        ".", OEM::noFileReader());
    ASSERT_FALSE(result.error.has_value()) << result.error->text;
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(result.warnings[0].line, 5);
    EXPECT_NE(result.warnings[0].text.find("duplicate value name 'v', first at line 3"), std::string::npos)
        << result.warnings[0].text;
    EXPECT_EQ(result.warnings[1].line, 6);
    EXPECT_NE(result.warnings[1].text.find("duplicate group name 'v', first at line 4"), std::string::npos);
    EXPECT_TRUE(result.root->value("v")->getBool());
}

// Files are found beside the source, not in the working folder; comments
// anywhere are ignored; values and groups keep their own order.
TEST(OEMSourceErrors, FilesComeFromTheSourceFolderAndCommentsAreIgnored)
{
    TestSupport::TempDir dir;
    OEMTest::writeFile(dir.file("data.bin"), "abc");
    const std::string source = "<!-- c -->" + inRoot("<!-- c --><Group Name=\"g\"><!-- c --></Group>\n"
                                                     "<Binary Name=\"b\" File=\"data.bin\"><!-- c --></Binary>\n"
                                                     "<Group Name=\"h\"/><Int32 Name=\"i\" Value=\"0x7FFFFFFF\"/>");
    const OEM::SourceReadResult result = OEM::readSource(source, dir.path(), OEM::diskFileReader());
    ASSERT_FALSE(result.error.has_value()) << result.error->text;
    const OEM::Group& root = *result.root;
    // Values and groups are numbered separately. The source has g, b, h, i, so b and i are values
    // 0 and 1, and g and h are groups 0 and 1.
    EXPECT_EQ(root.value(0)->name(), "b");
    // The length 3 is given because binary data need not end in a zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(root.value(0)->getBinaryData()), 3), "abc");
    // The largest Int32, written in hexadecimal; one digit more, as in 0x100000000, is out of
    // range.
    EXPECT_EQ(root.value(1)->getInt32(), 0x7FFFFFFF);
    EXPECT_EQ(root.group(0)->name(), "g");
    EXPECT_EQ(root.group(1)->name(), "h");

    // The same source with another folder must fail on the path below that folder, which shows
    // that File is joined to the folder passed in.
    const OEM::SourceReadResult elsewhere = OEM::readSource(source, "/nonexistent", OEM::diskFileReader());
    ASSERT_TRUE(elsewhere.error.has_value());
    EXPECT_NE(elsewhere.error->text.find("/nonexistent/data.bin"), std::string::npos);
}

} // namespace
