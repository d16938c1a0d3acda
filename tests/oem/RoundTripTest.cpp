/*
 * Saves trees of OEM data as blobs and loads them back, checking that tree and bytes both survive,
 * and that a save reports failure when its stream or file takes less than the whole blob.
 * savedBlob and loadBytes wrap the two directions over memory, buildEveryKind supplies the varied
 * tree that most tests share, and treeDifference gives an empty text for equal trees. Seed blobs
 * come from the source folder; files are written to temporary folders.
 */
#include "core/File.h"
#include "core/PointerRandomAccessStream.h"
#include "oem/OEMRoot.h"

#include "tests/oem/TreeCompare.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using OEM::Group;

// Uses EXPECT because ASSERT cannot stand in a function that returns a value; after a failed save
// the caller goes on with the bytes written so far.
std::vector<uint8_t> savedBlob(const OEMRoot& holder)
{
    TestSupport::GrowingMemoryStream out;
    EXPECT_TRUE(saveOEMBlob(holder, out));
    return out.bytes();
}

bool loadBytes(OEMRoot& holder, const std::vector<uint8_t>& bytes)
{
    Utils::PointerRandomAccessStream in(bytes.data(), bytes.size());
    return loadOEMBlob(holder, in);
}

std::string blobsDir()
{
    // Without KIV_SOURCE_DIR the blobs are looked for below the working directory.
    const char* source = std::getenv("KIV_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/oem/blobs";
}

// A tree with every type, names with types, empty texts and lists, a list
// without selection, nested groups: the program's kind of data.
void buildEveryKind(Group& root)
{
    // The type holds bars of its own, so it must come back whole and not be cut at one of them.
    Group* ui = root.addGroup("UI", "section|with|bars");
    ui->addValue("Flag", OEMPayload(false));
    ui->addValue("Width", OEMPayload(int32_t(INT32_MIN)));
    ui->addValue("Big", OEMPayload(int64_t(INT64_MAX)));
    // Built from its bits, since handling a signalling NaN as a float can turn it into a quiet
    // one. In 0x7F800001 the exponent bits are all set, the top fraction bit is clear and the
    // fraction is not zero.
    ui->addValue("SNaN", OEMPayload::fromFloatBits(0x7F800001u)); // signalling NaNs keep their bits
    ui->addValue("DNaN", OEMPayload::fromDoubleBits(0xFFF0000000000001ull));
    ui->addValue("Empty", OEMPayload(""), "text/plain");
    ui->addValue("NoItems", OEMPayload(std::vector<std::string>{}, 0));
    ui->addValue("Unselected", OEMPayload(std::vector<std::string>{"a", "", "c"}, -1));
    ui->addValue("Selected", OEMPayload(std::vector<std::string>{"en", "de"}, 1));
    ui->addValue("NoBytes", OEMPayload(nullptr, 0));
    // Holds a zero byte and 0xFF, so the data survives just if its length is kept beside the
    // pointer and it is not treated as text.
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 0, 0xFF};
    ui->addValue("Logo", OEMPayload(png, sizeof png), "image/png");
    // The name is UTF-8 beyond ASCII, and the text holds 0xFE, a byte that UTF-8 does not use:
    // texts have to pass through as plain bytes.
    ui->addGroup("Styles")->addGroup("Button")->addValue("\xC3\xA9t\xC3\xA9", OEMPayload("\x01\xFE"));
    root.addGroup("Settings")->addValue("RegistryPath", OEMPayload("HKCU\\Software\\KIVAPX"));
}

TEST(OEMRoundTrip, TreesComeBackWithTheSameBytes)
{
    const struct { const char* what; std::function<void(Group&)> build; } cases[] = {
        {"empty root", [](Group&) {}},
        {"named root with type", [](Group& r) { r.setName("OEM"); r.addGroup("x", "y"); }},
        {"every kind", buildEveryKind},
        {"duplicate names", [](Group& r) { r.addGroup("Fonts"); r.addGroup("Fonts")->addValue("v", OEMPayload(true)); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        OEMRoot holder;
        c.build(*holder.root());
        const std::vector<uint8_t> first = savedBlob(holder);
        OEMRoot back;
        ASSERT_TRUE(loadBytes(back, first));
        // Equal bytes alone would not do: a save that left something out would leave it out both
        // times. Comparing with the tree as built catches that.
        EXPECT_EQ(OEMTest::treeDifference(*holder.root(), *back.root()), "");
        EXPECT_EQ(savedBlob(back), first);
    }
}

// Whatever the reader accepts, savedBlob once, is a fixed point; the damaged
// seeds are refused.
TEST(OEMRoundTrip, EverySeedBlobReachesItsFixedPoint)
{
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(blobsDir()))
    {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++seen;
        const std::vector<uint8_t> input = TestSupport::readFileBytes(entry.path().string());
        ASSERT_FALSE(input.empty());
        TestSupport::ScopedLogCapture capture;
        OEMRoot holder;
        const bool loads = loadBytes(holder, input);
        // rfind with position 0 matches at the start of the name alone, so a seed must load
        // exactly when its name does not begin with "damaged-".
        EXPECT_EQ(loads, name.rfind("damaged-", 0) != 0);
        if (!loads)
            continue;
        const std::vector<uint8_t> first = savedBlob(holder);
        // The first save may differ from the seed, but it may not be longer; equality is asked
        // from that save onwards.
        EXPECT_LE(first.size(), input.size());
        OEMRoot again;
        ASSERT_TRUE(loadBytes(again, first));
        EXPECT_EQ(OEMTest::treeDifference(*holder.root(), *again.root()), "");
        EXPECT_EQ(savedBlob(again), first);
    }
    // Keeps the test from passing on a folder with few or no seeds, where the loop would check
    // next to nothing.
    EXPECT_GE(seen, 10);
}

// The file form and the embedded (memory) form of the same bytes.
TEST(OEMRoundTrip, AFileAndAMemoryStreamGiveTheSameResult)
{
    OEMRoot holder;
    buildEveryKind(*holder.root());
    const std::vector<uint8_t> bytes = savedBlob(holder);

    TestSupport::TempDir dir;
    {
        // The inner scope destroys this File before the bytes are read back from disk.
        Files::File file(dir.file("KIV.OEM"));
        ASSERT_TRUE(file.create(false));
        ASSERT_TRUE(saveOEMBlob(holder, file));
    }
    EXPECT_EQ(TestSupport::readFileBytes(dir.file("KIV.OEM")), bytes);

    Files::File file(dir.file("KIV.OEM"));
    ASSERT_TRUE(file.open(false, false));
    OEMRoot fromFile;
    ASSERT_TRUE(loadOEMBlob(fromFile, file));
    OEMRoot fromMemory;
    ASSERT_TRUE(loadBytes(fromMemory, bytes));
    EXPECT_EQ(OEMTest::treeDifference(*fromFile.root(), *fromMemory.root()), "");
    EXPECT_EQ(fromFile.root()->value("Settings/RegistryPath")->getString(), "HKCU\\Software\\KIVAPX");
}

// A stream that takes only N bytes, for every N short of the whole blob.
TEST(OEMRoundTrip, AShortWritingStreamFailsTheSave)
{
    OEMRoot holder;
    buildEveryKind(*holder.root());
    const size_t size = savedBlob(holder).size();
    // Each limit from 0 to size - 1 must fail with one log line of its own; the limit equal to
    // size, tried after the loop, must succeed, which fixes the boundary.
    for (size_t limit = 0; limit < size; ++limit)
    {
        TestSupport::GrowingMemoryStream out(limit);
        TestSupport::ScopedLogCapture capture;
        EXPECT_FALSE(saveOEMBlob(holder, out)) << limit;
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_NE(capture.lines()[0].message.find("Could not write the OEM data: the stream took"), std::string::npos);
    }
    TestSupport::GrowingMemoryStream exact(size);
    EXPECT_TRUE(saveOEMBlob(holder, exact));
}

// A real file that cannot grow: the process's file size limit is below the
// blob's size, and the signal that would end the process is ignored.
TEST(OEMRoundTrip, AFileThatCannotGrowFailsTheSave)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("KIV.OEM");
    // The limit is set in a child so that the test process keeps its own. The child leaves through
    // _exit, which runs no destructors, so its copy of dir is not torn down and the parent can
    // still look at the file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // With the signal ignored, a write past the limit fails with an error that the save can
        // report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        OEMRoot holder;
        buildEveryKind(*holder.root());
        Files::File file(path);
        if (!file.create(false))
            ::_exit(2);
        ::_exit(saveOEMBlob(holder, file) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save reported success, 2: no file, 3: no limit";
    // The file was filled right up to the limit, so the failure came from the write that crossed
    // it and not from an earlier step.
    EXPECT_EQ(std::filesystem::file_size(path), 100u);
}

} // namespace
