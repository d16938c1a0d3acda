#include "tests/support/ChildRun.h"
#include "tests/support/DisplayAllotment.h"

#include "core/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace std::chrono_literals;

namespace
{

TEST(DisplayAllotment, CTestsAllotmentNamesTheDisplayByItsId)
{
    struct Case
    {
        const char* allotment;
        const char* display;
    };
    const Case cases[] = {
        {"id:91,slots:1", ":91"}, {"id:7", ":7"},   {"id:,slots:1", ""},
        {"id:9x,slots:1", ""},    {"slots:1", ""}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestSupport::displayFromAllotment(c.allotment), c.display) << c.allotment;
}

// This program holds its display: another GUI test program started on it
// anew waits, one it starts itself (a death test, a suite in a child) does not.
TEST(DisplayAllotment, AnotherTestProgramOnTheHeldDisplayWaitsForIt)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    const std::string filter = "--gtest_filter=DisplayAllotment.CTestsAllotmentNamesTheDisplayByItsId";

    const TestSupport::ChildOutcome own = TestSupport::runChild(TestSupport::ownExecutable(), {filter}, 300s);
    EXPECT_EQ(own.exitCode, 0u) << own.transcript();

    Utils::Process other;
    other.setExecutable("env");
    for (const char* argument : {"-u", "KIVAPX_TEST_DISPLAY_HELD", "-u", "CTEST_RESOURCE_GROUP_COUNT"})
        other.addArgument(argument);
    other.addArgument(TestSupport::ownExecutable());
    other.addArgument(filter);
    ASSERT_TRUE(other.start());
    bool waits = false;
    std::string line;
    // Ended by the line or by the child's end; the limit is only for a hang.
    for (auto start = std::chrono::steady_clock::now(); !waits && std::chrono::steady_clock::now() - start < 120s;)
    {
        while (!waits && other.readErrorLine(line))
            waits = line.find("is in use by another GUI test program") != std::string::npos;
        if (!waits && other.waitForExitTimeout(50))
            break;
    }
    EXPECT_TRUE(waits) << "display " << display;
    EXPECT_TRUE(other.isRunning());
    other.terminate(1);
    other.waitForExit();
}

} // namespace
