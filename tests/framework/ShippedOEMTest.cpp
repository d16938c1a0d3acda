// The shipped OEM data linked into a start-up driver the way KIV_EMBED_OEM
// links it into the program: such a copy starts from an empty folder; a copy
// without it finds no OEM data there.

#include "tests/framework/DriverRun.h"
#include "tests/support/MemoryStreams.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace FrameworkTest
{
namespace
{

// The shipped data names a single instance: in the machine's own network
// namespace, any program or test holding that name would make this copy a
// later one, which ends at once. A namespace of its own needs root.
TEST(ShippedOEM, AnEmbeddingCopyStartsAloneInAnEmptyFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace of its own (unshare --net)";
    DriverEnvironment env;
    const std::string driver = copyDriver(env.FRoot.file("alone"), "controller_driver_shipped");
    const std::string log = env.FRoot.file("debug.log");
    const DriverOutcome outcome =
        runDriver("/usr/bin/unshare", env, {"--net", driver, "KIV.OEM", "--debug-log-file", log, "--debug-log", "1"});
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    // The shipped AppDataPath, so the shipped data was read.
    EXPECT_EQ(outcome.value("AppUserDataPath"), env.FDataHome + "/kivapx");
    const std::string lines = readText(log);
    EXPECT_NE(lines.find("Using resource OEM"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("(error)"), std::string::npos) << lines;
    // The shipped key is one the settings store saves under.
    EXPECT_NE(readText(env.FRoot.file("registry/HKEY_CURRENT_USER.xml")).find("<Key Name=\"Settings\">"),
              std::string::npos);
}

TEST(ShippedOEM, ACopyWithoutEmbeddedDataFindsNoneInAnEmptyFolder)
{
    DriverEnvironment env;
    const std::string driver = copyDriver(env.FRoot.file("alone"));
    const DriverOutcome outcome = runDriver(driver, env, {"KIV.OEM"});
    EXPECT_EQ(outcome.exitCode, 1u) << outcome.transcript();
}

// The bytes the build linked in are this build's KIV.OEM.
TEST(ShippedOEM, TheEmbeddedBytesAreTheBuiltFile)
{
    const std::string generated = readText(KIV_SHIPPED_EMBEDDED_SOURCE);
    std::vector<uint8_t> embedded;
    const size_t start = generated.find('{');
    const size_t end = generated.find('}', start);
    ASSERT_NE(start, std::string::npos);
    for (size_t at = generated.find("0x", start); at < end; at = generated.find("0x", at + 4))
        embedded.push_back(static_cast<uint8_t>(std::stoul(generated.substr(at + 2, 2), nullptr, 16)));
    EXPECT_TRUE(embedded == TestSupport::readFileBytes(KIV_BUILT_OEM));
}

} // namespace
} // namespace FrameworkTest
