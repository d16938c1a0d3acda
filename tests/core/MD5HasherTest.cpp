#include "core/MD5Hasher.h"
#include "core/Process.h"
#include "core/Random.h"
#include "core/StringUtils.h"

#include "tests/support/ChildRun.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using Crypto::MD5Hasher;

namespace
{

using Bytes = std::vector<uint8_t>;

std::string md5Of(const std::string& text)
{
    MD5Hasher hasher;
    hasher.update(text.data(), static_cast<uint32_t>(text.size()));
    return hasher.hexDigest();
}

Bytes randomBytes(size_t count, uint32_t seed)
{
    Utils::seedRandom(seed);
    Bytes bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(Utils::nextRandom() >> 7);
    return bytes;
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// md5sum's digest of a file, in upper case.
std::string md5sumOfFile(const std::string& path)
{
    const TestSupport::ChildOutcome outcome = TestSupport::runChild("md5sum", {"-b", path});
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    if (outcome.output.size() != 1)
        return "(no digest from md5sum)";
    return Utils::toUpperAscii(outcome.output[0].substr(0, 32));
}

// The bytes fed in pieces of `piece` bytes (the last one shorter).
std::string md5InPieces(const Bytes& bytes, size_t piece)
{
    MD5Hasher hasher;
    for (size_t at = 0; at < bytes.size(); at += piece)
        hasher.update(bytes.data() + at, static_cast<uint32_t>(std::min(piece, bytes.size() - at)));
    return hasher.hexDigest();
}

std::string md5AtRandomSplits(const Bytes& bytes, uint32_t seed)
{
    Utils::seedRandom(seed);
    MD5Hasher hasher;
    size_t at = 0;
    while (at < bytes.size())
    {
        const size_t piece = std::min(static_cast<size_t>(Utils::nextRandom() % 200), bytes.size() - at);
        hasher.update(bytes.data() + at, static_cast<uint32_t>(piece));
        at += piece;
    }
    return hasher.hexDigest();
}

} // namespace

TEST(MD5Hasher, GivesTheReferenceDigestsInUpperCase)
{
    const struct
    {
        std::string message;
        std::string digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(md5Of(c.message), c.digest) << '"' << c.message << '"';

    MD5Hasher hasher;
    const uint8_t* digest = hasher.digest();
    EXPECT_EQ(digest[0], 0xD4);
    EXPECT_EQ(digest[15], 0x7E);
    EXPECT_EQ(hasher.algorithmName(), "MD5");
}

TEST(MD5Hasher, FilesAroundTheBlockEdgesMatchMd5sumHoweverTheyAreFed)
{
    const TestSupport::TempDir dir;
    const size_t sizes[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 3 * 1024 * 1024 + 17};
    const size_t pieces[] = {1, 63, 64, 65, 4096};
    for (size_t size : sizes)
    {
        SCOPED_TRACE("size " + std::to_string(size));
        const Bytes bytes = randomBytes(size, static_cast<uint32_t>(size) + 1);
        const std::string path = dir.file("data" + std::to_string(size));
        writeFile(path, bytes);
        const std::string expected = md5sumOfFile(path);

        EXPECT_EQ(md5InPieces(bytes, std::max<size_t>(size, 1)), expected);
        for (size_t piece : pieces)
        {
            if (size > 200000 && piece < 64)
                continue; // a few MiB byte by byte add nothing but time
            EXPECT_EQ(md5InPieces(bytes, piece), expected) << "pieces of " << piece;
        }
        for (uint32_t seed = 1; seed <= 3; ++seed)
            EXPECT_EQ(md5AtRandomSplits(bytes, seed), expected) << "random splits, seed " << seed;
    }
}

TEST(MD5Hasher, ReadingTheDigestContinuesTheMessageAndResetStartsANewOne)
{
    MD5Hasher whole;
    whole.update("abc", 3);

    MD5Hasher threeCalls;
    threeCalls.update("a", 1);
    threeCalls.update("b", 1);
    threeCalls.update("c", 1);
    EXPECT_EQ(threeCalls.hexDigest(), whole.hexDigest());

    MD5Hasher between;
    between.update("a", 1);
    EXPECT_EQ(between.hexDigest(), "0CC175B9C0F1B6A831C399E269772661");
    between.update("bc", 2);
    EXPECT_EQ(between.hexDigest(), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(between.hexDigest(), "900150983CD24FB0D6963F7D28E17F72");

    between.update(nullptr, 0);
    EXPECT_EQ(between.hexDigest(), "900150983CD24FB0D6963F7D28E17F72");

    between.reset();
    EXPECT_EQ(between.hexDigest(), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(between.totalLength(), 3u);

    MD5Hasher empty;
    empty.update(nullptr, 0);
    const std::string text = empty.hexDigest();
    EXPECT_EQ(text, "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(text.size(), 32u);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

// The bit count's low word wraps at 512 MiB; one byte more needs the carry
// into the high word.
TEST(MD5Hasher, MoreThan512MiBCarryIntoTheHighLengthWord)
{
    const size_t total = (size_t{512} << 20) + 1;
    const Bytes pattern = randomBytes((size_t{1} << 20) + 3, 7);

    Utils::Process md5sum;
    md5sum.setExecutable("md5sum");
    ASSERT_TRUE(md5sum.start());

    MD5Hasher hasher;
    size_t done = 0;
    while (done < total)
    {
        const size_t piece = std::min(pattern.size(), total - done);
        hasher.update(pattern.data(), static_cast<uint32_t>(piece));
        ASSERT_TRUE(md5sum.writeInput(std::string(reinterpret_cast<const char*>(pattern.data()), piece)));
        done += piece;
    }
    md5sum.closeInput();
    md5sum.waitForExit();
    ASSERT_EQ(md5sum.exitCode(), 0u);
    std::string line;
    ASSERT_TRUE(md5sum.readOutputLine(line));
    EXPECT_EQ(hasher.hexDigest(), Utils::toUpperAscii(line.substr(0, 32)));
    EXPECT_EQ(hasher.totalLength(), total);
}

TEST(Md5Tool, PrintsMd5sumLinesAndGoesOnPastAnUnreadableFile)
{
    const TestSupport::TempDir dir;
    const std::vector<std::string> files = {dir.file("empty"), dir.file("with blank"), dir.file("missing"),
                                            dir.file("large")};
    writeFile(files[0], {});
    writeFile(files[1], randomBytes(1000, 3));
    writeFile(files[3], randomBytes(2 * 1024 * 1024 + 5, 4)); // more than one read

    const TestSupport::ChildOutcome ours = TestSupport::runChild(KIV_MD5_TOOL, files);
    const TestSupport::ChildOutcome theirs = TestSupport::runChild("md5sum", files);
    EXPECT_EQ(ours.exitCode, 1u) << ours.transcript();
    ASSERT_EQ(ours.output.size(), 3u) << ours.transcript();
    ASSERT_EQ(theirs.output.size(), 3u) << theirs.transcript();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Utils::toUpperAscii(ours.output[i]), Utils::toUpperAscii(theirs.output[i]));
    EXPECT_EQ(ours.output[0].substr(0, 32), "D41D8CD98F00B204E9800998ECF8427E");
    ASSERT_EQ(ours.error.size(), 1u) << ours.transcript();
    EXPECT_NE(ours.error[0].find(files[2]), std::string::npos) << ours.error[0];
    EXPECT_NE(ours.error[0].find("No such file or directory"), std::string::npos) << ours.error[0];

    const TestSupport::ChildOutcome folder = TestSupport::runChild(KIV_MD5_TOOL, {dir.path()});
    EXPECT_EQ(folder.exitCode, 1u) << folder.transcript();
    EXPECT_TRUE(folder.output.empty()) << folder.transcript();
}
