/*
 * Starts the driver as a child process under root and checks who owns what start-up makes, which
 * OEM files it takes and how it ends without a home. The tests build a temporary environment, copy
 * the driver into its bin folder, write a KIV.OEM, run the driver to its end and then look at the
 * exit code, its output or the files left behind. Owners, modes and variables have to be set
 * before the driver starts.
 */
#include "tests/framework/DriverRun.h"

#include "core/FileSystem.h"
#include "tests/support/OEMFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace FrameworkTest
{
namespace
{

constexpr uid_t nobody = 65534;

// lstat looks at a link itself, not at its target. A path that cannot be read gives uid -1, which
// equals neither 0 nor 65534, so a file that was never made fails the comparison.
uid_t ownerOf(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself,
// before anything is built; in a helper it would leave only the helper.
#define SKIP_UNLESS_ROOT()                                                                       \
    if (::geteuid() != 0)                                                                        \
    GTEST_SKIP() << "needs root: runs the controller as root for another user and changes owners"

// Root for user 65534, whose home is a temporary folder of theirs.
struct RootForNobody
{
    // The process is root, so with homeOfNobody false the home stays root's. The check is an
    // EXPECT, since a fatal one cannot return from a constructor.
    explicit RootForNobody(const std::vector<std::string>& invoking, bool homeOfNobody = true)
    {
        if (homeOfNobody)
        {
            EXPECT_EQ(::chown(env.FHome.c_str(), nobody, nobody), 0);
        }
        // Made by root, and the chown above is not recursive, so this folder is root's inside a
        // home that belongs to uid 65534.
        Files::createDirectories(env.FHome + "/older");
        // No XDG_DATA_HOME: the data folder is made below the home.
        env.FVariables[1] = "XDG_DATA_HOME=";
        env.FVariables.insert(env.FVariables.end(), invoking.begin(), invoking.end());
        driver = copyDriver(env.FRoot.file("bin"));
        std::vector<TestSupport::OEMSetting> oem = TestSupport::startableOEM("Root");
        oem.push_back({"Settings/DebugLogDefault", OEMPayload(true)});
        oem.push_back({"Settings/DefaultDebugLogFileName", OEMPayload("logs\\kiv.log")});
        TestSupport::writeOEMFile(env.FRoot.file("bin/KIV.OEM"), oem);
    }
    DriverEnvironment env;
    std::string driver;
};

TEST(ControllerAsRoot, WhatStartUpCreatesBelowTheUsersHomeIsTheirs)
{
    SKIP_UNLESS_ROOT();
    const std::vector<std::vector<std::string>> invokers = {{"SUDO_UID=65534", "SUDO_GID=65534"},
                                                            {"PKEXEC_UID=65534"}};
    for (const auto& invoking : invokers)
    {
        SCOPED_TRACE(invoking.front());
        RootForNobody run(invoking);
        const DriverOutcome outcome = runDriver(run.driver, run.env, {"KIV.OEM"});
        ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
        const std::string home = run.env.FHome;
        for (const char* created : {"/.local", "/.local/share", "/.local/share/KIVAPX", "/.local/share/KIVAPX/Test",
                                    "/logs", "/logs/kiv.log"})
            EXPECT_EQ(ownerOf(home + created), nobody) << created;
        EXPECT_EQ(ownerOf(home + "/older"), 0u) << "what existed keeps its owner";
    }
}

// The invoking user is named here as well, yet the owner of the home decides: the data folder and
// the log stay with uid 0.
TEST(ControllerAsRoot, NothingIsHandedOverWhenTheHomeIsRoots)
{
    SKIP_UNLESS_ROOT();
    RootForNobody run({"SUDO_UID=65534", "SUDO_GID=65534"}, false);
    const DriverOutcome outcome = runDriver(run.driver, run.env, {"KIV.OEM"});
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    EXPECT_EQ(ownerOf(run.env.FHome + "/.local/share/KIVAPX/Test"), 0u);
    EXPECT_EQ(ownerOf(run.env.FHome + "/logs/kiv.log"), 0u);
}

// The work folder holds the one KIV.OEM written here, as bin gets none, so passing it over leaves
// nothing to start from and the exit code is 1. Mode 0664 is refused for the group's write bit
// though root owns the file; 0644 with owner 4242 is refused for the owner alone.
TEST(ControllerAsRoot, UnsafeStartUpFolderCandidatesAreSkipped)
{
    SKIP_UNLESS_ROOT();
    struct Case
    {
        const char* name;
        mode_t mode;
        uid_t owner;
        bool used;
    };
    const Case cases[] = {
        {"root's, 0644", 0644, 0, true},
        {"writable by others", 0666, 0, false},
        {"writable by the group", 0664, 0, false},
        {"another user's", 0644, 4242, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DriverEnvironment env;
        const std::string driver = copyDriver(env.FRoot.file("bin"));
        std::vector<TestSupport::OEMSetting> oem = TestSupport::startableOEM("Unsafe");
        oem.push_back({"Settings/DebugLogDefault", OEMPayload(true)});
        const std::string file = env.FWorkDir + "/KIV.OEM";
        TestSupport::writeOEMFile(file, oem);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
        const DriverOutcome outcome = runDriver(driver, env, {"KIV.OEM"});
        EXPECT_EQ(outcome.exitCode, c.used ? 0u : 1u) << outcome.transcript();
        if (c.used)
        {
            EXPECT_EQ(readText(env.FHome + "/debug.log").find("Skipping"), std::string::npos);
        }
    }
}

TEST(ControllerAsRoot, NoHomeAtAllEndsWithItsReason)
{
    SKIP_UNLESS_ROOT();
    DriverEnvironment env;
    // A user without a password entry and without HOME.
    for (const std::string& folder : {env.FRoot.path(), env.FRoot.file("bin"), env.FWorkDir})
    {
        // The driver runs as uid 54321 here, not as root, and needs search rights on the folders
        // down to the driver and the OEM file.
        Files::createDirectories(folder);
        ::chmod(folder.c_str(), 0755);
    }
    const std::string driver = copyDriver(env.FRoot.file("bin"));
    TestSupport::writeOEMFile(env.FRoot.file("bin/KIV.OEM"), TestSupport::startableOEM("NoHome"));
    ::chmod(env.FRoot.file("bin/KIV.OEM").c_str(), 0644);
    env.FVariables[0] = "HOME";
    const DriverOutcome outcome = runDriver("/usr/bin/setpriv", env,
                                            {"--reuid=54321", "--regid=54321", "--clear-groups", driver, "KIV.OEM"});
    EXPECT_EQ(outcome.exitCode, 1u) << outcome.transcript();
    bool said = false;
    for (const std::string& line : outcome.error)
        said = said || line == "Could not determine user home path";
    EXPECT_TRUE(said) << outcome.transcript();
}

} // namespace
} // namespace FrameworkTest
