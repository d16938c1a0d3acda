#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Every variable the build gives the test programs reaches them, not only the
// first of the list.
TEST(TestSetup, TheBuildsEnvironmentReachesTheTests)
{
    const char* source = std::getenv("KIV_SOURCE_DIR");
    if (!source)
        GTEST_SKIP() << "not started by ctest";
    EXPECT_TRUE(std::filesystem::is_directory(std::string(source) + "/core")) << source;
    const char* fixtures = std::getenv("KIV_FIXTURES_DIR");
    ASSERT_NE(fixtures, nullptr);
    EXPECT_EQ(TestSupport::fixturesDir(), fixtures);
}
