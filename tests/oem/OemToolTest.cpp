// The oemtool executable as users and the build run it.

#include "core/InputLimits.h"
#include "oem/OEMRoot.h"

#include "tests/oem/SourceFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ChildRun.h"
#include "tests/support/DiskImages.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

TestSupport::ChildOutcome oemtool(const std::vector<std::string>& arguments)
{
    return TestSupport::runChild(KIV_OEMTOOL, arguments);
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string readBytes(const std::string& path)
{
    const std::vector<uint8_t> bytes = TestSupport::readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Every entry below the folder, relative to it, sorted.
std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A tree with hostile Binary names and every kind of value, as a file.
std::string writeSampleBlob(const std::string& path)
{
    auto root = std::make_unique<OEM::Group>();
    const uint8_t bytes[] = {1, 2, 3};
    for (const char* name : {"../../x", "/abs", "Logo", "LOGO", "a?b", "a*b"})
        root->addValue(name, OEMPayload(bytes, sizeof bytes));
    root->addValue(std::string(300, 'n'), OEMPayload(bytes, sizeof bytes));
    root->addValue("Empty", OEMPayload(nullptr, 0));
    OEM::Group* ui = root->addGroup("UI", "t|y");
    ui->addValue("TextColor", OEMPayload(int32_t(0x123456)));
    ui->addValue("Ratio", OEMPayload::fromDoubleBits(0x7FF8000000000001ull));
    ui->addValue("\x01odd\xFF", OEMPayload(std::vector<std::string>{"a", "\r\n"}, 1));
    const std::string blob = OEMTest::blobOf(OEMRoot(std::move(root)));
    OEMTest::writeFile(path, blob);
    return blob;
}

TEST(OemTool, UsageErrorsExitWith2AndHelpWith0)
{
    const TestSupport::ChildOutcome help = oemtool({"--help"});
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_NE(joined(help.output).find("usage: oemtool build SRC.xml OUT.OEM"), std::string::npos);

    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {"make", "a", "b"}, {"build", "a.xml"}, {"dump", "a", "b", "c"}, {"build", "", "out"}})
    {
        const TestSupport::ChildOutcome run = oemtool(arguments);
        EXPECT_EQ(run.exitCode, 2u) << run.transcript();
        EXPECT_NE(joined(run.error).find("usage: oemtool"), std::string::npos) << run.transcript();
        EXPECT_TRUE(run.output.empty());
    }
}

// Bad source: its line on standard error, exit 1, OUT as it was and no
// temporary left beside it.
TEST(OemTool, BadSourceLeavesTheOutputAsItWas)
{
    TestSupport::TempDir dir;
    const std::string out = dir.file("KIV.OEM");
    OEMTest::writeFile(out, "previous");
    const struct
    {
        std::string source;
        const char* line;
    } cases[] = {
        {"<OEM>\n<Int32 Name=\"a\" Value=\"2147483648\"/>\n</OEM>", "bad.xml:2: Int32 value '2147483648' is out of range"},
        {"<OEM>\n\n<Group Name=\"a\">\n</OEM>", "bad.xml:4: not well-formed XML"},
        {"<OEM>\n<Binary Name=\"b\" File=\"gone.png\"/></OEM>", "/gone.png': No such file or directory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        OEMTest::writeFile(dir.file("bad.xml"), c.source);
        const TestSupport::ChildOutcome run = oemtool({"build", dir.file("bad.xml"), out});
        EXPECT_EQ(run.exitCode, 1u) << run.transcript();
        EXPECT_NE(joined(run.error).find(c.line), std::string::npos) << run.transcript();
        EXPECT_EQ(readBytes(out), "previous");
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"KIV.OEM", "bad.xml"}));
    }

    const TestSupport::ChildOutcome missing = oemtool({"build", dir.file("none.xml"), out});
    EXPECT_EQ(missing.exitCode, 1u);
    EXPECT_NE(joined(missing.error).find("none.xml: cannot be read: No such file or directory"), std::string::npos);

    OEMTest::writeFile(dir.file("good.xml"), "<OEM/>");
    const TestSupport::ChildOutcome noFolder = oemtool({"build", dir.file("good.xml"), dir.file("no/KIV.OEM")});
    EXPECT_EQ(noFolder.exitCode, 1u);
    EXPECT_NE(joined(noFolder.error).find("cannot be written"), std::string::npos) << noFolder.transcript();
}

TEST(OemTool, DuplicatesWarnAndTheBuildGoesOn)
{
    TestSupport::TempDir dir;
    OEMTest::writeFile(dir.file("dup.xml"), "<OEM>\n<Bool Name=\"x\" Value=\"true\"/>\n<Bool Name=\"x\" Value=\"false\"/>\n</OEM>");
    const TestSupport::ChildOutcome run = oemtool({"build", dir.file("dup.xml"), dir.file("out.OEM")});
    EXPECT_EQ(run.exitCode, 0u) << run.transcript();
    EXPECT_NE(joined(run.error).find("dup.xml:3: warning: duplicate value name 'x', first at line 2"),
              std::string::npos)
        << run.transcript();
    EXPECT_TRUE(fs::exists(dir.file("out.OEM")));
}

// Dump, build, same bytes; the dump is valid XML with files only in files/.
TEST(OemTool, DumpThenBuildGivesTheSameBytes)
{
    TestSupport::TempDir dir;
    const std::string blob = writeSampleBlob(dir.file("Sample.OEM"));
    const TestSupport::ChildOutcome dump = oemtool({"dump", dir.file("Sample.OEM"), dir.file("out/dump")});
    ASSERT_EQ(dump.exitCode, 0u) << dump.transcript();
    EXPECT_TRUE(dump.error.empty()) << dump.transcript();

    const std::vector<std::string> names = listing(dir.file("out/dump"));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "Sample.xml");
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_EQ(names[i].rfind("files", 0), 0u) << names[i];
    EXPECT_EQ(names.size(), 1u + 1u + 7u);

    const TestSupport::ChildOutcome lint = TestSupport::runChild("xmllint", {"--noout", dir.file("out/dump/Sample.xml")});
    EXPECT_EQ(lint.exitCode, 0u) << lint.transcript();

    const TestSupport::ChildOutcome build = oemtool({"build", dir.file("out/dump/Sample.xml"), dir.file("again.OEM")});
    ASSERT_EQ(build.exitCode, 0u) << build.transcript();
    EXPECT_TRUE(readBytes(dir.file("again.OEM")) == blob);
}

TEST(OemTool, ADumpIsRefusedWithoutWritingAnything)
{
    TestSupport::TempDir dir;
    const std::string blob = writeSampleBlob(dir.file("Sample.OEM"));

    OEMTest::writeFile(dir.file("cut.OEM"), blob.substr(0, 40));
    const TestSupport::ChildOutcome damaged = oemtool({"dump", dir.file("cut.OEM"), dir.file("d1")});
    EXPECT_EQ(damaged.exitCode, 1u);
    EXPECT_NE(joined(damaged.error).find("cut.OEM: OEM data refused: ends at offset 40"), std::string::npos)
        << damaged.transcript();
    EXPECT_FALSE(fs::exists(dir.file("d1")));

    fs::create_directories(dir.file("busy"));
    OEMTest::writeFile(dir.file("busy/Sample.xml"), "mine");
    const TestSupport::ChildOutcome busy = oemtool({"dump", dir.file("Sample.OEM"), dir.file("busy")});
    EXPECT_EQ(busy.exitCode, 1u);
    EXPECT_NE(joined(busy.error).find("is not empty"), std::string::npos) << busy.transcript();
    EXPECT_EQ(listing(dir.file("busy")), std::vector<std::string>{"Sample.xml"});
    EXPECT_EQ(readBytes(dir.file("busy/Sample.xml")), "mine");

    const TestSupport::ChildOutcome onFile = oemtool({"dump", dir.file("Sample.OEM"), dir.file("Sample.OEM/x")});
    EXPECT_EQ(onFile.exitCode, 1u) << onFile.transcript();
}

// uid 65534 can neither create the folder nor write into an empty one that
// root owns; nothing is left behind either way.
TEST(OemTool, AnUnwritableOutputFolderFailsCleanly)
{
    if (const auto reason = TestSupport::cannotRunAsUser(65534))
        GTEST_SKIP() << *reason;
    TestSupport::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    writeSampleBlob(dir.file("Sample.OEM"));
    ::chmod(dir.file("Sample.OEM").c_str(), 0644);
    fs::create_directories(dir.file("empty"));
    ::chmod(dir.file("empty").c_str(), 0755);
    for (const char* target : {"new", "empty"})
    {
        SCOPED_TRACE(target);
        const TestSupport::ChildOutcome run =
            TestSupport::runChild("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                                      KIV_OEMTOOL, "dump", dir.file("Sample.OEM"), dir.file(target)});
        EXPECT_EQ(run.exitCode, 1u) << run.transcript();
        EXPECT_NE(joined(run.error).find("Permission denied"), std::string::npos) << run.transcript();
    }
    EXPECT_FALSE(fs::exists(dir.file("new")));
    EXPECT_TRUE(fs::is_empty(dir.file("empty")));
}

// A file that is not exactly the builder's output dumps with one warning.
TEST(OemTool, AFileTheBuilderWouldWriteOtherwiseIsDumpedWithAWarning)
{
    TestSupport::TempDir dir;
    const std::string blob = writeSampleBlob(dir.file("Sample.OEM"));
    std::string otherTrailer = blob;
    otherTrailer.replace(otherTrailer.size() - 7, 7, "XXXXXXX");
    for (const std::string& bytes : {otherTrailer, blob + "tail"})
    {
        OEMTest::writeFile(dir.file("odd.OEM"), bytes);
        fs::remove_all(dir.file("d"));
        const TestSupport::ChildOutcome run = oemtool({"dump", dir.file("odd.OEM"), dir.file("d")});
        EXPECT_EQ(run.exitCode, 0u) << run.transcript();
        ASSERT_EQ(run.error.size(), 1u) << run.transcript();
        EXPECT_NE(run.error[0].find("a build from this dump will differ"), std::string::npos);
        ASSERT_EQ(oemtool({"build", dir.file("d/odd.xml"), dir.file("rebuilt.OEM")}).exitCode, 0u);
        EXPECT_TRUE(readBytes(dir.file("rebuilt.OEM")) == blob);
    }
}

// A file of `size` bytes that takes no room: zeros all through.
void writeSparseFile(const std::string& path, uint64_t size)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << path;
    ::close(fd);
}

// A source whose only Binary, on line 3, is File=`file`.
std::string binarySource(const std::string& file)
{
    return "<OEM>\n\n<Binary Name=\"b\" File=\"" + file + "\"/>\n</OEM>\n";
}

// A source handed over must not carry files of the building machine into
// the OEM data: a File is relative and stays inside the source's folder,
// through ".." and through links alike; every other one stops the build with
// its line, before a byte of it is read.
TEST(OemTool, AFileOutsideTheSourceFolderIsRefusedWithItsLine)
{
    TestSupport::TempDir dir;
    fs::create_directories(dir.file("src/sub"));
    OEMTest::writeFile(dir.file("outside.bin"), "outside-bytes");
    OEMTest::writeFile(dir.file("src/inside.bin"), "inside-bytes");
    fs::create_symlink("../outside.bin", dir.file("src/link-out"));
    fs::create_directory_symlink("../..", dir.file("src/sub/up"));
    fs::create_symlink("inside.bin", dir.file("src/link-in"));
    const std::string outside = fs::canonical(dir.file("outside.bin")).string();
    // Up to "/" from wherever the test folder lies.
    std::string climb;
    for (int i = 0; i < 40; ++i)
        climb += "../";
    const struct
    {
        std::string file;
        std::string words; // empty: built
    } cases[] = {
        {"/etc/passwd", "source.xml:3: File '/etc/passwd' is an absolute path"},
        {"/proc/self/environ", "source.xml:3: File '/proc/self/environ' is an absolute path"},
        {climb + "etc/passwd", "source.xml:3: File '" + climb + "etc/passwd' leads out of the source's folder"},
        {"sub/../../outside.bin", "source.xml:3: File 'sub/../../outside.bin' leads out of the source's folder"},
        {"link-out", "source.xml:3: cannot read '" + dir.file("src") +
                         "/link-out': it leads out of the source's folder, to '" + outside + "'"},
        {"sub/up/outside.bin", "it leads out of the source's folder, to '" + outside + "'"},
        {"sub/../inside.bin", ""},
        {"./sub/.././link-in", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        OEMTest::writeFile(dir.file("src/source.xml"), binarySource(c.file));
        fs::remove(dir.file("out.OEM"));
        const TestSupport::ChildOutcome run = oemtool({"build", dir.file("src/source.xml"), dir.file("out.OEM")});
        if (c.words.empty())
        {
            EXPECT_EQ(run.exitCode, 0u) << run.transcript();
            EXPECT_NE(readBytes(dir.file("out.OEM")).find("inside-bytes"), std::string::npos);
            continue;
        }
        EXPECT_EQ(run.exitCode, 1u) << run.transcript();
        EXPECT_NE(joined(run.error).find(c.words), std::string::npos) << run.transcript();
        EXPECT_FALSE(fs::exists(dir.file("out.OEM")));
    }
}

// A file of 1 GiB of zeros is no source and no OEM data: its first bytes
// say so, and it is refused without being read whole.
TEST(OemTool, AFileOfAnotherKindIsRefusedByItsFirstBytes)
{
    TestSupport::TempDir dir;
    writeSparseFile(dir.file("zeros"), Files::maxOEMFileBytes);
    const struct
    {
        const char* command;
        std::string words;
    } cases[] = {
        {"build", dir.file("zeros") + ": is no XML source: it begins with the byte 0x00, not '<'"},
        {"dump", dir.file("zeros") + ": is no OEM data: it does not begin with \"SDOEMB0\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        const TestSupport::ChildOutcome run = oemtool({c.command, dir.file("zeros"), dir.file("out")});
        EXPECT_EQ(run.exitCode, 1u) << run.transcript();
        EXPECT_NE(joined(run.error).find(c.words), std::string::npos) << run.transcript();
        EXPECT_FALSE(fs::exists(dir.file("out")));
    }
}

// The OEM file a build writes is one the program reads: a File may take only
// the room the rest of the data leaves in the largest OEM file the program
// reads, and one byte more is refused from its size, unread, with its line,
// its size and the room. The room is measured by building the same source
// around an empty file.
TEST(OemTool, AFileIsHeldToTheRoomTheRestOfTheOEMFileLeaves)
{
    const struct
    {
        const char* what;
        std::string source;
        int line;
        bool pastTheWholeFile; // one byte past the largest OEM file, not past the room
    } cases[] = {
        {"the File alone", binarySource("big.bin"), 3, false},
        {"after other values, in a named group",
         "<OEM Name=\"KIV\" Type=\"data\">\n<Binary Name=\"Before\" Hex=\"" + std::string(4000, 'A') +
             "\"/>\n<Group Name=\"UI\" Type=\"t\">\n<String Name=\"Text\" Value=\"" + std::string(3000, 's') +
             "\"/>\n<Binary Name=\"Logo\" Type=\"png\" File=\"big.bin\"/>\n</Group>\n</OEM>\n",
         5, false},
        {"beyond the largest OEM file", binarySource("big.bin"), 3, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestSupport::TempDir dir;
        OEMTest::writeFile(dir.file("source.xml"), c.source);
        writeSparseFile(dir.file("big.bin"), 0);
        const TestSupport::ChildOutcome around = oemtool({"build", dir.file("source.xml"), dir.file("around.OEM")});
        ASSERT_EQ(around.exitCode, 0u) << around.transcript();
        const uint64_t room = Files::maxOEMFileBytes - fs::file_size(dir.file("around.OEM"));

        const uint64_t size = c.pastTheWholeFile ? Files::maxOEMFileBytes + 1 : room + 1;
        writeSparseFile(dir.file("big.bin"), size);
        const TestSupport::ChildOutcome run = oemtool({"build", dir.file("source.xml"), dir.file("out.OEM")});
        EXPECT_EQ(run.exitCode, 1u) << run.transcript();
        EXPECT_NE(joined(run.error).find("source.xml:" + std::to_string(c.line) + ": cannot read '" +
                                         dir.file("big.bin") + "': it holds " + std::to_string(size) +
                                         " bytes, more than the " + std::to_string(room) + " left for it within the " +
                                         std::to_string(Files::maxOEMFileBytes) + " bytes of the largest OEM file"),
                  std::string::npos)
            << run.transcript();
        EXPECT_FALSE(fs::exists(dir.file("out.OEM")));
    }
}

// Runs oemtool with args[1..] and its standard error into the file args[0],
// for a run bounded in time and memory.
const TestSupport::ChildRole oemtoolRole("oemtool", [](const std::vector<std::string>& args) {
    const int error = ::open(args.at(0).c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (error < 0 || ::dup2(error, STDERR_FILENO) < 0)
        return 126;
    std::vector<char*> argv{const_cast<char*>(KIV_OEMTOOL)};
    for (size_t i = 1; i < args.size(); ++i)
        argv.push_back(const_cast<char*>(args[i].c_str()));
    argv.push_back(nullptr);
    ::execv(KIV_OEMTOOL, argv.data());
    return 127;
});

// A source that begins as one and goes on with zeros up to the largest text
// read is refused at its first zero byte, with its line, as it is read: the
// GiB behind it never comes into memory. A run that stops there holds some
// 35 MiB (with AddressSanitizer); the bound lies far above that and far
// below the whole source.
TEST(OemTool, ASourceIsRefusedAtItsFirstZeroByteUnreadBeyond)
{
    TestSupport::TempDir dir;
    OEMTest::writeFile(dir.file("zeros.xml"), "<OEM>\n<Int32 Name=\"a\" Value=\"1\"/>\n");
    ASSERT_EQ(::truncate(dir.file("zeros.xml").c_str(), static_cast<off_t>(Files::maxContentBytes)), 0);
    TestSupport::ChildOptions options;
    options.args = {dir.file("stderr"), "build", dir.file("zeros.xml"), dir.file("out.OEM")};
    const TestSupport::BoundedOutcome outcome =
        TestSupport::runChildBounded("oemtool", options, TestSupport::boundedChildTime, 256 * Files::mebibyte);
    EXPECT_FALSE(outcome.overTime);
    EXPECT_FALSE(outcome.overMemory) << outcome.peakResidentBytes;
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(readBytes(dir.file("stderr")), dir.file("zeros.xml") + ":3: a zero byte in the source\n");
    EXPECT_FALSE(fs::exists(dir.file("out.OEM")));
}

// oemtool run under strace with the given system calls traced into a file;
// the trace's lines.
struct TracedRun
{
    TestSupport::ChildOutcome run;
    std::vector<std::string> calls;
};

TracedRun tracedOemtool(const std::string& traceFile, const std::string& calls,
                        const std::vector<std::string>& arguments)
{
    std::vector<std::string> strace = {"-f", "-qq", "-e", "trace=" + calls, "-o", traceFile, KIV_OEMTOOL};
    strace.insert(strace.end(), arguments.begin(), arguments.end());
    TracedRun traced;
    traced.run = TestSupport::runChild("strace", strace);
    std::ifstream in(traceFile);
    for (std::string line; std::getline(in, line);)
        traced.calls.push_back(line);
    return traced;
}

// The bytes the traced reads returned, all together.
uint64_t bytesRead(const std::vector<std::string>& calls)
{
    uint64_t total = 0;
    for (const std::string& line : calls)
    {
        const size_t equals = line.rfind(" = ");
        if (equals != std::string::npos && line.find("read") != std::string::npos)
            total += std::strtoull(line.c_str() + equals + 3, nullptr, 10);
    }
    return total;
}

// A source of Binary values, one a line from line 2 on, each File=`files[i]`.
std::string filesSource(const std::vector<std::string>& files)
{
    std::string source = "<OEM>\n";
    for (size_t index = 0; index < files.size(); ++index)
        source += "<Binary Name=\"b" + std::to_string(index) + "\" File=\"" + files[index] + "\"/>\n";
    return source + "</OEM>\n";
}

// Three files of 400 MiB pass the largest OEM file together: the third is
// refused from its size, with its line, before a byte of the other two is
// read (they once were, 800 MiB into memory, before the third was judged).
TEST(OemTool, FilesThatCannotAllFitAreRefusedWithNoneRead)
{
    ASSERT_TRUE(TestSupport::haveProgram("strace")) << "strace is needed (scripts/install-deps)";
    TestSupport::TempDir dir;
    const uint64_t size = 400 * Files::mebibyte;
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        writeSparseFile(dir.file(name), size);
    OEMTest::writeFile(dir.file("source.xml"), filesSource({"a.bin", "b.bin", "c.bin"}));
    const TracedRun traced = tracedOemtool(dir.file("trace"), "read,pread64,readv,preadv,preadv2",
                                           {"build", dir.file("source.xml"), dir.file("out.OEM")});
    EXPECT_EQ(traced.run.exitCode, 1u) << traced.run.transcript();
    EXPECT_NE(joined(traced.run.error).find("source.xml:4: cannot read '" + dir.file("c.bin") + "': it holds " +
                                            std::to_string(size) + " bytes, more than the "),
              std::string::npos)
        << traced.run.transcript();
    ASSERT_FALSE(traced.calls.empty()) << "no trace";
    // The source and the program's own libraries: far below one file.
    EXPECT_LT(bytesRead(traced.calls), 16 * Files::mebibyte);
    EXPECT_FALSE(fs::exists(dir.file("out.OEM")));
}

// A link to a device node among the Files is refused as what it leads to,
// and neither it nor any other File is opened: the build is refused before
// any is read, and opening a device can act on it.
TEST(OemTool, ALinkToADeviceNodeIsRefusedWithoutOpeningIt)
{
    ASSERT_TRUE(TestSupport::haveProgram("strace")) << "strace is needed (scripts/install-deps)";
    TestSupport::TempDir dir;
    OEMTest::writeFile(dir.file("first.bin"), "first-bytes");
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero").c_str()), 0);
    OEMTest::writeFile(dir.file("source.xml"), filesSource({"first.bin", "zero"}));
    const TracedRun traced = tracedOemtool(dir.file("trace"), "open,openat,openat2,creat",
                                           {"build", dir.file("source.xml"), dir.file("out.OEM")});
    EXPECT_EQ(traced.run.exitCode, 1u) << traced.run.transcript();
    EXPECT_NE(joined(traced.run.error)
                  .find("source.xml:3: cannot read '" + dir.file("zero") +
                        "': it is a character device, not a regular file"),
              std::string::npos)
        << traced.run.transcript();
    ASSERT_FALSE(traced.calls.empty()) << "no trace";
    for (const std::string& line : traced.calls)
        for (const char* opened : {"/dev/zero", "/zero\"", "/first.bin\""})
            EXPECT_EQ(line.find(opened), std::string::npos) << line;
    EXPECT_FALSE(fs::exists(dir.file("out.OEM")));
}

// A build near the largest OEM file holds its files once: the tree's bytes
// go straight into the output, not first into a second copy of the whole
// file (which took it to twice its output). The bound lies far above the
// output and one file, far below twice the output.
TEST(OemTool, ABuildNearTheLimitHoldsItsBytesOnce)
{
    TestSupport::TempDir dir;
    const uint64_t size = 300 * Files::mebibyte;
    for (const char* name : {"a.bin", "b.bin"})
        writeSparseFile(dir.file(name), size);
    OEMTest::writeFile(dir.file("source.xml"), filesSource({"a.bin", "b.bin"}));
    TestSupport::ChildOptions options;
    options.args = {dir.file("stderr"), "build", dir.file("source.xml"), dir.file("out.OEM")};
    const uint64_t output = 2 * size;
    const TestSupport::BoundedOutcome outcome = TestSupport::runChildBounded(
        "oemtool", options, std::chrono::minutes(5), output + size + 192 * Files::mebibyte);
    EXPECT_FALSE(outcome.overTime);
    EXPECT_FALSE(outcome.overMemory) << outcome.peakResidentBytes;
    EXPECT_EQ(outcome.exitCode, 0) << readBytes(dir.file("stderr"));
    ASSERT_TRUE(fs::exists(dir.file("out.OEM")));
    EXPECT_GT(fs::file_size(dir.file("out.OEM")), output);
}

} // namespace
