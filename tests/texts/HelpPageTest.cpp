#include "core/FileContent.h"
#include "core/FileSystem.h"
#include "core/ShellOpen.h"
#include "tests/support/ChildRun.h"
#include "tests/support/HeadlessBrowser.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/texts/ShippedTexts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace TextsTest
{
namespace
{

std::string helpPage()
{
    return shareDir() + "/help/index.html";
}

// A failed read is recorded as a test failure but does not stop the caller, because gtest's ASSERT
// macros cannot be used in a function that returns a value.
std::string helpHTML()
{
    std::string html;
    EXPECT_TRUE(Files::readFileContent(helpPage(), html));
    return html;
}

// Returns the first capture group of each match in order of appearance, duplicates included, so
// the pattern must contain a group.
std::vector<std::string> matches(const std::string& text, const std::string& pattern)
{
    std::vector<std::string> found;
    // The iterators keep a pointer to the expression, so it has to be a named object that outlives
    // the loop.
    const std::regex expression(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

TEST(HelpPage, HelpAddressResolvesAgainstTheResourceFolder)
{
    ShippedTranslation texts;
    const std::string address = texts.text("WindowMain.HelpURL");
    EXPECT_TRUE(Files::isFile(shareDir() + "/" + address)) << address;
}

// The Help button hands the address and the resource folder to the opener;
// the opener then runs in that folder, where the relative address resolves.
TEST(HelpPage, ShellOpenHandsTheAddressOverInTheResourceFolder)
{
    // sudo and pkexec leave the caller's user id in these variables; clearing them keeps the
    // result independent of how the tests were started.
    TestSupport::ScopedEnvironment noSudo("SUDO_UID", std::nullopt);
    TestSupport::ScopedEnvironment noPkexec("PKEXEC_UID", std::nullopt);
    TestSupport::RecordingOpener opener;
    ShippedTranslation texts;
    const std::string address = texts.text("WindowMain.HelpURL");
    ASSERT_TRUE(Utils::shellOpen(address, shareDir()));
    // The folder it ran in, its user, HOME, then each argument in brackets.
    const std::vector<std::string> record = opener.record();
    // Stops here on a short record, since the lines below index into it.
    ASSERT_EQ(record.size(), 4u);
    // A process reports its working folder with symbolic links resolved, so the expected path is
    // made canonical too.
    EXPECT_EQ(record[0], std::filesystem::canonical(shareDir()).string());
    EXPECT_EQ(record[3], "[help/index.html]");
    EXPECT_TRUE(Files::isFile(record[0] + "/" + address));
}

// The About links are opened without a folder: their address is absolute.
TEST(HelpPage, AboutLinksHandOverAnAbsoluteAddressOfTheHelpPage)
{
    ShippedTranslation texts;
    TestSupport::ScopedEnvironment noSudo("SUDO_UID", std::nullopt);
    TestSupport::ScopedEnvironment noPkexec("PKEXEC_UID", std::nullopt);
    for (const char* id : {"WindowAbout.ClickWebURL", "WindowAbout.ClickEMailURL"})
    {
        TestSupport::RecordingOpener opener;
        const std::string address = texts.text(id);
        ASSERT_TRUE(Utils::shellOpen(address, std::string()));
        const std::vector<std::string> record = opener.record();
        ASSERT_EQ(record.size(), 4u);
        // Drops the bracket the recorder puts on either side of the argument.
        const std::string argument = record[3].substr(1, record[3].size() - 2);
        EXPECT_EQ(argument, address);
        ASSERT_EQ(argument.rfind("file:///", 0), 0u) << argument;
        const std::string path = argument.substr(7, argument.find('#') - 7);
        EXPECT_TRUE(Files::isFile(path)) << path;
    }
}

TEST(HelpPage, IsValidHTMLWhoseLinksAndAnchorsResolve)
{
    const TestSupport::ChildOutcome lint = TestSupport::runChild("xmllint", {"--html", "--noout", helpPage()});
    ASSERT_TRUE(lint.started) << "xmllint is missing (libxml2-utils)";
    EXPECT_EQ(lint.exitCode, 0u) << lint.transcript();
    // Checked beside the exit code, so a complaint that still ends in exit code 0 fails the test.
    EXPECT_TRUE(lint.error.empty()) << lint.transcript();

    const std::string html = helpHTML();
    const std::vector<std::string> ids = matches(html, "id=\"([^\"]+)\"");
    const std::set<std::string> anchors(ids.begin(), ids.end());
    // The set drops repeated ids, so a smaller set means that two elements share one and a link to
    // it would be ambiguous.
    EXPECT_EQ(anchors.size(), ids.size()) << "an id twice";
    for (const char* section : {"contents", "what", "main", "privileges", "benchmark", "diagnostics", "repair",
                                "unmount", "report", "options", "images", "results", "problems"})
        EXPECT_TRUE(anchors.count(section)) << section;
    // The star also lets an empty href through, which then fails below because the help folder is
    // not a file.
    const std::vector<std::string> links = matches(html, "href=\"([^\"]*)\"");
    // Keeps the loop below from passing on nothing if the pattern stops matching.
    EXPECT_GT(links.size(), 12u);
    for (const std::string& link : links)
    {
        if (link.rfind("#", 0) == 0)
            EXPECT_TRUE(anchors.count(link.substr(1))) << link;
        else
            EXPECT_TRUE(Files::isFile(shareDir() + "/help/" + link.substr(0, link.find('#')))) << link;
        // Two slashes appear in web addresses, with or without a scheme, and the page must work
        // offline.
        EXPECT_EQ(link.find("//"), std::string::npos) << "self-contained: " << link;
    }
    for (const std::string& source : matches(html, "src=\"([^\"]*)\""))
        EXPECT_TRUE(Files::isFile(shareDir() + "/help/" + source)) << source;
    for (const char* external : {"<script", "<link", "@import", "url("})
        EXPECT_EQ(html.find(external), std::string::npos) << external;
}

TEST(HelpPage, PrintedPageShowsEveryTaskAndThePrivilegeCommands)
{
    std::string text, reason;
    // A machine without a usable browser skips this test, whereas a missing xmllint fails the one
    // above.
    if (!TestSupport::HeadlessBrowser::available(reason))
        GTEST_SKIP() << reason;
    ASSERT_TRUE(TestSupport::HeadlessBrowser::printedText(helpPage(), text, reason)) << reason;
    // The search runs on printed text, so the quotes in the commands are plain characters here,
    // and each phrase must come out in one piece.
    for (const char* part :
         {"Benchmark", "Sequential", "Random", "Butterfly", "Blocks per request", "Start at", "Data limit", "Time limit",
          "Diagnostics", "Backup", "Wipe", "Format", "Restore", "FAT", "NTFS", "Quick", "sudo -E kivapx",
          "pkexec env DISPLAY=\"$DISPLAY\" XAUTHORITY=\"$XAUTHORITY\" HOME=\"$HOME\" kivapx",
          "xhost +si:localuser:root", "disk group", "never raises", "unmounted", "KIVAPX_INCLUDE_LOOP=1", "losetup",
          "debug log", "Reporting a problem"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

} // namespace
} // namespace TextsTest
