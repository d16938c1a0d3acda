/*
 * Pins the exact wording and order of the system report a controller logs, and the helpers behind
 * such text: suite mask names, the packed kernel version and the OS name. The report test swaps
 * the OS folder, kernel release, clock and time zone for fixed ones before logging, since the real
 * values differ between machines. Expected paths are taken from the controller's own getters, so
 * only their labels and quoting are fixed here.
 */
#include "core/FileSystem.h"
#include "framework/Controller.h"
#include "platform/SystemVersion.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ControllerSandbox.h"
#include "tests/support/FixedSystemFacts.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <fstream>

namespace FrameworkTest
{
namespace
{

TEST(SystemReport, ExactLinesInOrder)
{
    std::vector<TestSupport::OEMSetting> oem = TestSupport::startableOEM("Report");
    oem.push_back({"Settings/SingleInstanceID", OEMPayload("KIV Report")});
    TestSupport::ControllerSandbox<Application::Controller> controller({.oem = oem});
    TestSupport::TempDir osRoot;
    Files::createDirectories(osRoot.file("usr/lib"));
    std::ofstream(osRoot.file("usr/lib/os-release")) << "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
    const TestSupport::FixedSystemFacts facts(osRoot.path(), "6.1.0-18-amd64", 1700000000);
    controller->setSystemFacts(&facts);
    // A POSIX zone counts its offset westwards, so CET-1 lies one hour ahead of GMT: 22:13:20
    // becomes 23:13:20.
    TestSupport::ScopedTimeZone zone("CET-1");
    // Opened after the controller is built, so lines logged by its construction do not count
    // against the expected ones.
    TestSupport::ScopedLogCapture capture;
    controller->logSystemInfo();

    const Application::Controller& c = *controller;
    const std::vector<std::string> expected = {
        "CET (+0100) time: Tue, Nov 14 2023 23:13:20 - GMT time: Tue, Nov 14 2023 22:13:20",
        "AVF 0.1.0.0 AVS 0.1",
        "RealOSVersion: 6.1.0.18",
        "OS: MajorVersion 6 MinorVersion 1 Build 0",
        "OS: CSDVersion Debian GNU/Linux 12 (bookworm)",
        "OS: SPMajor 0 SPMinor 0",
        "OS: ProductType 0 ",
        "OS: SuiteMask 0 - ",
        "DebugBasePath ''",
        "ApplicationRootPath '" + c.applicationRootPath() + "'",
        "ApplicationResourcePath '" + c.applicationResourcePath() + "'",
        "ApplicationExecutablePath '" + c.applicationExecutablePath() + "'",
        "UserDataPath '" + c.userDataPath() + "'",
        "AppUserDataPath '" + c.appUserDataPath() + "'",
        "UserHomePath '" + c.userHomePath() + "'",
        "ExecutableName 'test_framework' - '" + c.applicationExecutablePath() + "test_framework'",
        "StartupPath '" + c.startupPath() + "'",
        "SingleInstanceID 'KIV Report'",
        // The log escapes a backslash in a message.
        "RegistryPath HKCU\\\\Software\\\\KIVTest\\\\Report",
    };
    // Must be fatal: the loop below would index past the end of a shorter capture.
    ASSERT_EQ(capture.lines().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(capture.lines()[i].message, expected[i]);
        EXPECT_EQ(capture.lines()[i].level, Log::levDebug);
        EXPECT_EQ(capture.lines()[i].function, "Application::Controller::logSystemInfo");
    }
}

TEST(SystemReport, SuiteNames)
{
    EXPECT_EQ(Application::suiteMaskNames(0x0110), "SINGLEUSERTS TERMINAL");
    EXPECT_EQ(Application::suiteMaskNames(0x0008), "0x0008");
    EXPECT_EQ(Application::suiteMaskNames(0), "");
    // Bits without a name are gathered into one hex number at the end: 0x1000 and 0x0800 come out
    // as 0x1800.
    EXPECT_EQ(Application::suiteMaskNames(0x8004 | 0x1800), "BACKOFFICE WH_SERVER 0x1800");
}

TEST(SystemReport, KernelReleaseAndOSName)
{
    // Four 16-bit fields, the first number highest: 6, 1, 0 and 18 (0x12). A dash separates like a
    // dot.
    EXPECT_EQ(Platform::parseKernelRelease("6.1.0-18-amd64"), 0x0006000100000012ull);
    EXPECT_EQ(Platform::parseKernelRelease("5.10"), 0x0005000a00000000ull);
    // 70000 does not fit 16 bits and is capped at 0xffff, not wrapped to 0x1170; the fifth number
    // is dropped.
    EXPECT_EQ(Platform::parseKernelRelease("70000.1.2.3.4"), 0xffff000100020003ull);
    EXPECT_EQ(Platform::parseKernelRelease(""), 0u);
    TestSupport::TempDir root;
    EXPECT_EQ(Platform::osPrettyName(root.path()), "");
    Files::createDirectories(root.file("etc"));
    std::ofstream(root.file("etc/os-release")) << "ID=x\nPRETTY_NAME='Plain OS'\n";
    EXPECT_EQ(Platform::osPrettyName(root.path()), "Plain OS");
}

} // namespace
} // namespace FrameworkTest
