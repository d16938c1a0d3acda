/*
 * Checks when the heap loads a tracker, where it finds one, how it does without a usable one, and
 * whether the reports add up under threads. The loading tests run the layout probe in a child and
 * tell it through KIV_EXPECT_TRACKER whether a tracker should be there; the child does the
 * comparing and the parent mostly checks that it passed. Tests that must not find the tracker
 * beside the program run a copy of the binary from a temporary folder.
 */
#include "tests/core/heap/HeapChild.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace HeapTest;
namespace fs = std::filesystem;

namespace
{

// Its first assertion compares the presence of the tracker with KIV_EXPECT_TRACKER, so a wrong
// loading decision fails the child at once.
const char* layoutProbe = "HeapInChild.LayoutFillAndReports";

std::string folderOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

// A copy of the test binary at `path`, away from the tracker beside the
// original.
std::string copyOfTestBinary(const std::string& path)
{
    // The folder may exist already, as "a.b" does for the second copy, but copy_file throws if the
    // file itself does, so each copy needs its own path.
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(TestSupport::ownExecutable(), path);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// A file that can't be opened reads as an empty string, so a missing dump fails the caller's
// comparison instead of throwing.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(HeapLedger, IsLoadedOnlyWhenHeapLedgerSaysSo)
{
    const std::string binary = TestSupport::ownExecutable();
    const struct
    {
        std::optional<std::string> value;
        bool loaded;
    } cases[] = {
        {std::nullopt, false}, {"no", false}, {"", false}, {"1", true}, {"yes", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value ? "HEAPLEDGER=\"" + *c.value + "\"" : "HEAPLEDGER unset");
        // The child can't work out the expected answer itself, so it is passed along with the
        // switch under test.
        std::vector<std::string> settings = {std::string("KIV_EXPECT_TRACKER=") + (c.loaded ? "1" : "0")};
        if (c.value)
            settings.push_back("HEAPLEDGER=" + *c.value);
        const TestSupport::ChildOutcome outcome = runInChild(binary, layoutProbe, settings);
        EXPECT_TRUE(passedOneTest(outcome)) << outcome.transcript();
    }
}

// Neither copy has a tracker beside it: it comes through the library path.
// The prefix is the program's path without what follows a dot in its name.
TEST(HeapLedger, IsFoundThroughTheLibraryPathAndDumpsUnderTheProgramPath)
{
    const TestSupport::TempDir dir;
    const std::string trackerFolder = folderOf(TestSupport::ownExecutable());
    // The dot in the folder name must not count: cutting "a.b/heapbin" at its last dot would leave
    // "a", while the expected prefix is the whole path.
    const struct
    {
        std::string binary;
        std::string prefix;
    } cases[] = {
        {dir.file("a.b/heap.bin"), dir.file("a.b/heap")},
        {dir.file("a.b/heapbin"), dir.file("a.b/heapbin")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.binary);
        copyOfTestBinary(c.binary);
        const TestSupport::ChildOutcome outcome =
            runInChild(c.binary, layoutProbe,
                       {"HEAPLEDGER=1", "LD_LIBRARY_PATH=" + trackerFolder, "KIV_EXPECT_TRACKER=1",
                        "KIV_EXPECT_PREFIX=" + c.prefix});
        EXPECT_TRUE(passedOneTest(outcome)) << outcome.transcript();
        // The dump at exit leaves the tracker's file under the prefix.
        EXPECT_EQ(readAll(c.prefix + ".ledger").rfind("allocs ", 0), 0u) << c.prefix;
    }
}

TEST(HeapLedger, AProgramWithoutATrackerRunsWithoutOne)
{
    const TestSupport::TempDir dir;
    // HEAPLEDGER still asks for a tracker here, but none is in reach; the probe then checks that
    // guards and layout work as usual.
    const std::string binary = copyOfTestBinary(dir.file("alone/test_heap"));
    const TestSupport::ChildOutcome outcome =
        runInChild(binary, layoutProbe, {"HEAPLEDGER=1", "KIV_EXPECT_TRACKER=0"});
    EXPECT_TRUE(passedOneTest(outcome)) << outcome.transcript();
}

TEST(HeapLedger, AnIncompleteTrackerIsUnloadedAndNeverCalled)
{
    const TestSupport::TempDir dir;
    const std::string binary = copyOfTestBinary(dir.file("alone/test_heap"));
    const std::string mark = dir.file("mark");
    const TestSupport::ChildOutcome outcome =
        runInChild(binary, layoutProbe,
                   {"HEAPLEDGER=1", std::string("LD_LIBRARY_PATH=") + KIV_INCOMPLETE_LEDGER_DIR,
                    "KIV_LEDGER_MARK=" + mark, "KIV_EXPECT_TRACKER=0"});
    EXPECT_TRUE(passedOneTest(outcome)) << outcome.transcript();
    // Shows that the library really was found; without this, the missing ".called" mark would
    // prove nothing.
    EXPECT_TRUE(fs::exists(mark + ".loaded"));
    // The library's destructor would leave this mark at exit too. That it is gone earlier is shown
    // by the probe, which expects no loaded tracker while it runs.
    EXPECT_TRUE(fs::exists(mark + ".unloaded"));
    EXPECT_FALSE(fs::exists(mark + ".called"));
}

// Run directly it checks the guards without fill or tracker;
// HeapLedger.ThreadsGetMatchingReports runs it with both.
TEST(HeapInChild, ThreadsAllocateAndReleaseWithoutDamage)
{
    const Expectations e = expectations();
    const LedgerView ledger;
    ASSERT_EQ(ledger.loaded(), e.tracker);

    constexpr int threadCount = 8;
    constexpr int rounds = 20000;
    constexpr int slots = 16;
    // The threads only count their findings; the assertions follow on the main thread after the
    // joins.
    std::atomic<int> damaged{0};
    std::atomic<int> unfilled{0};
    std::vector<std::thread> threads;
    // Reserved before the first snapshot: storage allocated later would still be live at the
    // second one and upset the balance.
    threads.reserve(threadCount);

    const LedgerSnapshot before = ledger.snapshot();
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back([t, &damaged, &unfilled, fill = e.fill] {
            // Each thread has its own slots and releases only its own blocks, so a wrong byte
            // points to the heap and not to a race in the test.
            char* blocks[slots] = {};
            size_t sizes[slots] = {};
            uint32_t x = static_cast<uint32_t>(t) * 7919u + 1u;
            // Counts a block once, at its first wrong byte. The pattern slot + t is at most 15 + 7
            // = 22, so it can't be mistaken for the 0xCC or 0xDD fill.
            const auto check = [&](int slot) {
                for (size_t i = 0; i < sizes[slot]; ++i)
                    if (blocks[slot][i] != static_cast<char>(slot + t))
                        return ++damaged, void();
            };
            for (int round = 0; round < rounds; ++round)
            {
                // Unsigned arithmetic wraps, so each thread repeats the same sequence on every
                // run. Thread 0 starts with x = 1, which becomes 1015568748 and gives slot 8 and
                // size 165.
                x = x * 1664525u + 1013904223u;
                const int slot = static_cast<int>((x >> 20) % slots);
                const size_t size = (x >> 8) % 300;
                if (blocks[slot])
                {
                    check(slot);
                    delete[] blocks[slot];
                }
                blocks[slot] = opaque(new char[size]);
                // Must come before the memset, which overwrites the fill. An empty block has no
                // last byte to look at.
                if (fill && size > 0 && static_cast<uint8_t>(blocks[slot][size - 1]) != 0xCC)
                    ++unfilled;
                std::memset(blocks[slot], slot + t, size);
                sizes[slot] = size;
            }
            // Empties the slots still in use, so that every allocation of the loop has its release
            // before the thread ends.
            for (int slot = 0; slot < slots; ++slot)
            {
                if (blocks[slot])
                    check(slot);
                delete[] blocks[slot];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Taken after the joins, when no worker can allocate or release any more.
    const LedgerSnapshot after = ledger.snapshot();

    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(unfilled.load(), 0);
    if (!e.tracker)
        return;
    // The loops alone make 8 * 20000 = 160000 blocks; starting threads may allocate too, hence "at
    // least".
    EXPECT_GE(after.allocs - before.allocs, uint64_t{threadCount} * rounds);
    EXPECT_EQ(after.allocs - before.allocs, after.deallocs - before.deallocs);
    EXPECT_EQ(after.live, before.live);
    // Totals since the tracker was loaded, so trouble before this test would show here as well.
    EXPECT_EQ(after.unknownDeallocs, 0u);
    EXPECT_EQ(after.doubleAllocs, 0u);
    EXPECT_EQ(after.sizeMismatches, 0u);
    EXPECT_EQ(after.nestedCalls, 0u);
}

TEST(HeapLedger, ThreadsGetMatchingReports)
{
    const TestSupport::ChildOutcome outcome =
        runInChild(TestSupport::ownExecutable(), "HeapInChild.ThreadsAllocateAndReleaseWithoutDamage",
                   {"ALLOCFILL=1", "HEAPLEDGER=1", "KIV_EXPECT_FILL=1", "KIV_EXPECT_TRACKER=1"});
    EXPECT_TRUE(passedOneTest(outcome)) << outcome.transcript();
}
