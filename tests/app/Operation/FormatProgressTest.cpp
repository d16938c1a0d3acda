// The progress of a format whose formatter prints none, on the operations'
// clock driven by the test: a fake mkfs.fat first on PATH that runs until
// the test lets it end, over an image file in place of a volume.

#include "app/Operation/OperationFormat.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace
{

using namespace Operations;
using Clock = std::chrono::steady_clock;

constexpr uint64_t second = 1000000;

// A format whose clock reads what the test sets.
class ClockedFormat : public OperationFormat
{
public:
    ClockedFormat() : OperationFormat("TestVolume") {}

    uint64_t FNowUS = second; // 0 would read as a stopped clock

protected:
    uint64_t nowUS() const override { return FNowUS; }
};

class FormatProgress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 2048 blocks of 512 bytes: two requests of a full format's zero fill.
        std::ofstream(FDir.file("volume.img")) << std::string(blocks * 512, '\x5A');
        const std::string program = FDir.file("mkfs.fat");
        std::ofstream(program) << "#!/bin/sh\n"
                               << "while [ ! -e " << FDir.file("exit") << " ]; do sleep 0.01; done\n"
                               << "exit $(cat " << FDir.file("exit") << ")\n";
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        FPath = std::make_unique<TestSupport::ScopedEnvironment>("PATH", FDir.path() + ":" + (path ? path : ""));
    }

    // Lets the formatter end with `code`; the ticks until the format ends.
    bool finish(ClockedFormat& format, int code)
    {
        std::ofstream(FDir.file("exit")) << code << "\n";
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (format.tick(-1))
            if (Clock::now() > deadline)
                return false;
        return true;
    }

    static constexpr uint64_t blocks = 2048;
    TestSupport::TempDir FDir;
    std::unique_ptr<TestSupport::ScopedEnvironment> FPath;
};

// While the formatter runs, each tick on a later clock shows more progress,
// never the end; its exit code decides: success shows the end, a failure
// keeps what was shown. A full format's progress is its zero fill.
TEST_F(FormatProgress, QuickFormatMovesWithTheClockUntilTheFormatterEnds)
{
    const struct
    {
        const char* name;
        bool quick;
        int exitCode;
        ErrorCodes::EResult result;
    } cases[] = {
        {"quick, succeeds", true, 0, ErrorCodes::resOK},
        {"quick, fails", true, 1, ErrorCodes::resUnhandledOSError},
        {"full, succeeds", false, 0, ErrorCodes::resOK},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::remove(FDir.file("exit").c_str());
        ClockedFormat format;
        format.quickFormat = c.quick;
        ASSERT_EQ(format.beginRun(FDir.file("volume.img"), 512, blocks), ErrorCodes::resOK);
        // The full format's zero fill takes the first two ticks.
        for (int tick = 0; tick < (c.quick ? 1 : 2); ++tick)
            ASSERT_TRUE(format.tick(-1)) << ErrorCodes::resultName(format.getStatus().result);
        ASSERT_EQ(format.getStatus().state, osRunning);
        const float started = format.getStatus().progress;
        EXPECT_EQ(started, c.quick ? 0.0f : 1.0f);

        float shown = started;
        for (const uint64_t step : {second / 10, second / 2, second, 5 * second, 3600 * second})
        {
            format.FNowUS += step;
            ASSERT_TRUE(format.tick(-1));
            const float progress = format.getStatus().progress;
            if (c.quick)
            {
                EXPECT_GT(progress, shown) << "after " << step << " us more";
                EXPECT_LT(progress, 1.0f);
            }
            else
            {
                EXPECT_EQ(progress, 1.0f) << "the zero fill's progress stays";
            }
            shown = progress;
        }
        EXPECT_GT(format.getStatus().elapsedUS, 3600 * second);

        ASSERT_TRUE(finish(format, c.exitCode)) << "the formatter did not end";
        format.end();
        const OperationStatus status = format.getStatus();
        EXPECT_EQ(status.result, c.result) << ErrorCodes::resultName(status.result);
        EXPECT_EQ(status.progress, c.exitCode == 0 ? 1.0f : shown);
    }
}

} // namespace
