/*
 * Checks the parts of a format that need no device: the formatter's arguments, the search for its
 * program, the reading of its output and the progress estimated from the run time. The tests call
 * these functions directly and start no formatter, so they run without root. Output is fed to
 * FormatOutput in the pieces a pipe might deliver, and finish has to follow the last feed to hand
 * over text that no line end closed. Volume sizes are plain numbers here, and the program files
 * are small scripts that are looked up but not run.
 */
#include "app/Operation/FormatCommand.h"
#include "app/Operation/OperationFormat.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace
{

using namespace Operations;

TEST(FormatCommand, FileSystemNames)
{
    EXPECT_STREQ(fileSystemName(ffsFAT), "FAT");
    EXPECT_STREQ(fileSystemName(ffsNTFS), "NTFS");
    // Values outside the two file systems give an empty string and not a null pointer, so the
    // result can be printed as it is.
    EXPECT_STREQ(fileSystemName(2), "");
    EXPECT_STREQ(fileSystemName(-1), "");
}

// The FAT width follows the size: 12 below 16 MiB, 16 from there up to and including 2146435072
// bytes (2047 MiB), 32 from the next sector on. A full FAT format gets the same arguments as a
// quick one, while NTFS gets -Q only when quick. A whole disk adds -I for FAT and -F for NTFS.
TEST(FormatCommand, ArgumentsFollowFileSystemSizeAndKindOfVolume)
{
    using Arguments = std::vector<std::string>;
    constexpr uint64_t MiB = 1 << 20;
    const struct
    {
        FormatFileSystem fileSystem;
        bool quick;
        uint64_t size;
        bool wholeDisk;
        Arguments expected;
    } cases[] = {
        {ffsFAT, true, 10 * MiB, false, {"-F", "12", "/dev/x"}},
        {ffsFAT, true, 16 * MiB - 512, false, {"-F", "12", "/dev/x"}},
        {ffsFAT, true, 16 * MiB, false, {"-F", "16", "/dev/x"}},
        {ffsFAT, false, 100 * MiB, false, {"-F", "16", "/dev/x"}},
        {ffsFAT, true, 2146435072, false, {"-F", "16", "/dev/x"}},
        {ffsFAT, true, 2146435072 + 512, false, {"-F", "32", "/dev/x"}},
        {ffsFAT, true, 8000 * MiB, true, {"-F", "32", "-I", "/dev/x"}},
        {ffsNTFS, true, 10 * MiB, false, {"-Q", "/dev/x"}},
        {ffsNTFS, false, 8000 * MiB, false, {"/dev/x"}},
        {ffsNTFS, true, 10 * MiB, true, {"-Q", "-F", "/dev/x"}},
        {ffsNTFS, false, 10 * MiB, true, {"-F", "/dev/x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatArguments(c.fileSystem, c.quick, c.size, c.wholeDisk, "/dev/x"), c.expected)
            << fileSystemName(c.fileSystem) << " " << c.size << (c.quick ? " quick" : " full")
            << (c.wholeDisk ? " whole disk" : " partition");
}

TEST(FormatCommand, ProgramsAreFoundOnPathThenInTheFoldersGiven)
{
    TestSupport::TempDir first;
    TestSupport::TempDir second;
    const auto place = [](const std::string& path, mode_t mode) {
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), mode);
    };
    place(first.file("mkfs.fat"), 0644); // not executable: passed over
    place(second.file("mkfs.fat"), 0755);
    place(second.file("mkfs.ntfs"), 0755);
    // The leading colon makes an empty PATH entry, which the search has to get past to reach the
    // folder behind it.
    TestSupport::ScopedEnvironment path("PATH", ":" + first.path());
    EXPECT_EQ(findProgram("mkfs.fat", {second.path()}), second.file("mkfs.fat"));
    // Now both folders hold an executable mkfs.ntfs, and the one on PATH wins over the folder
    // list.
    place(first.file("mkfs.ntfs"), 0755);
    EXPECT_EQ(findProgram("mkfs.ntfs", {second.path()}), first.file("mkfs.ntfs"));
    EXPECT_EQ(findProgram("mkfs.exfat", {second.path()}), "");
    EXPECT_FALSE(isWholeDiskVolume(first.file("mkfs.fat"))) << "no block device";
}

// Output pieces and percentages: the bytes arrive in the feeds given.
TEST(FormatCommand, OutputIsCutAtLineEndsAndBackspacesAndGivesTheLastPercentage)
{
    // A percentage counts only as a number standing by itself: 12% does, while x13%, 14%x, 15%%,
    // -3% and 1234567% leave the 12 in place. Without any the value stays -1. Carriage return,
    // line feed and backspace each end a piece, and empty pieces, as between \r and \n, are not
    // handed over.
    const struct
    {
        std::vector<std::string> feeds;
        std::vector<std::string> pieces;
        int64_t percent;
    } cases[] = {
        {{"Initializing device with zeroes:   0%", "\b\b\b\b  4", "7%"},
         {"Initializing device with zeroes:   0%", "  47%"},
         47},
        {{"45 percent\r\n", "done\n"}, {"45 percent", "done"}, -1},
        {{"12% a\r", "x13% 14%x 15%% -3% 1234567%\n"}, {"12% a", "x13% 14%x 15%% -3% 1234567%"}, 12},
        {{"\t150%\n"}, {"\t150%"}, 150},
        {{"1", "0", "0", "%"}, {"100%"}, 100},
    };
    for (const auto& c : cases)
    {
        FormatOutput output;
        std::vector<std::string> pieces;
        const auto collect = [&](const std::string& piece) { pieces.push_back(piece); };
        for (const std::string& feed : c.feeds)
            output.feed(feed.data(), feed.size(), collect);
        // Hands over the piece that no line end closed, such as "  47%" or the "100%" that came
        // one character at a time.
        output.finish(collect);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(output.percent(), c.percent) << c.feeds.front();
    }
}

TEST(FormatCommand, APercentageShowsBeforeItsPieceEnds)
{
    FormatOutput output;
    int pieces = 0;
    const auto count = [&](const std::string&) { ++pieces; };
    // The backspaces close only empty pieces, so the counter stays 0, and a 4 without its percent
    // sign is no percentage yet.
    output.feed("\b\b\b4", 4, count);
    EXPECT_EQ(output.percent(), -1);
    output.feed("7%", 2, count);
    EXPECT_EQ(output.percent(), 47);
    EXPECT_EQ(pieces, 0);
}

TEST(FormatCommand, ExpectedProgressRisesWithTheRunTimeAndStaysBelowTheEnd)
{
    constexpr uint64_t secondUS = 1000000;
    constexpr uint64_t GiB = 1ull << 30;
    // Size 0 is included because the estimate must also rise and stay below the end for a volume
    // whose size is zero.
    for (const uint64_t size : {uint64_t{0}, uint64_t{100} << 20, 32 * GiB, 2048 * GiB})
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(expectedFormatProgress(0, size), 0.0f);
        float previous = 0.0f;
        for (const uint64_t us : {secondUS / 10, secondUS, 3 * secondUS, 10 * secondUS})
        {
            const float progress = expectedFormatProgress(us, size);
            EXPECT_GT(progress, previous) << us;
            previous = progress;
        }
        // The longest time that fits the type must neither wrap around nor round up to 1.0 as a
        // float.
        EXPECT_LT(expectedFormatProgress(UINT64_MAX, size), 1.0f) << "only the exit ends a format";
        EXPECT_GT(expectedFormatProgress(secondUS, size), expectedFormatProgress(secondUS, size + 8 * GiB))
            << "a larger volume takes longer";
    }
}

} // namespace
