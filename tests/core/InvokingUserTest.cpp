/*
 * Checks whom a process running as root acts for, and which home folder it uses, given SUDO_UID,
 * PKEXEC_UID and HOME. Each row of one table sets these three variables, then asks invokingUser
 * and userHome. Homes of real users are looked up on the machine at hand, so the table holds no
 * fixed paths for them. Without root the test is skipped.
 */
#include "core/InvokingUser.h"

#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unistd.h>

namespace
{

using TestSupport::ScopedEnvironment;

// The table spells this number and the next as the texts "65534" and "1", so they must change
// together.
constexpr uid_t nobody = 65534;
constexpr uid_t daemonUser = 1;

std::string passwordHome(uid_t uid)
{
    return Utils::homeFolder(uid).value_or("");
}

// Root as sudo, pkexec, both or neither leave it: whom do we act for, and
// where are that user's settings?
TEST(InvokingUser, IsFoundFromSudoOrPkexecWithSudoFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the invoking user only counts when we run as root";
    const std::string rootHome = passwordHome(0);
    ASSERT_FALSE(rootHome.empty());
    ASSERT_FALSE(passwordHome(nobody).empty());
    ASSERT_FALSE(passwordHome(daemonUser).empty());
    // Differs from the looked-up homes, so meeting it in a result shows that HOME was used.
    const std::string sudoHome = "/home/as-sudo-left-it";
    const struct
    {
        const char* name;
        std::optional<std::string> sudo;
        std::optional<std::string> pkexec;
        std::optional<std::string> home;
        std::optional<uid_t> invoking;
        // With sudo, HOME counts even if it is root's. With pkexec, root's HOME gives way to the
        // invoking user's own home, but another value is kept.
        std::string expectedHome;
    } cases[] = {
        {"neither", std::nullopt, std::nullopt, rootHome, std::nullopt, rootHome},
        {"sudo -E", "65534", std::nullopt, sudoHome, nobody, sudoHome},
        {"plain sudo, which means root's home", "65534", std::nullopt, rootHome, nobody, rootHome},
        {"sudo without HOME", "65534", std::nullopt, std::nullopt, nobody, passwordHome(nobody)},
        {"pkexec, which always gives root's home", std::nullopt, "65534", rootHome, nobody, passwordHome(nobody)},
        {"pkexec without HOME", std::nullopt, "65534", std::nullopt, nobody, passwordHome(nobody)},
        {"pkexec env HOME=...", std::nullopt, "65534", sudoHome, nobody, sudoHome},
        {"both: sudo's user", "1", "65534", rootHome, daemonUser, rootHome},
        {"both, sudo's garbage", "x1", "65534", rootHome, nobody, passwordHome(nobody)},
        {"garbage", "12abc", "", rootHome, std::nullopt, rootHome},
        {"root asked for root", "0", "0", rootHome, std::nullopt, rootHome},
        {"out of range", "99999999999999999999", "-5", rootHome, std::nullopt, rootHome},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The three guards last for one round, and both calls below must run while they are in
        // place.
        ScopedEnvironment sudo("SUDO_UID", c.sudo);
        ScopedEnvironment pkexec("PKEXEC_UID", c.pkexec);
        ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(Utils::invokingUser(), c.invoking);
        EXPECT_EQ(Utils::userHome(), c.expectedHome);
    }
}

} // namespace
