// The lock that needs no byte locks: a live holder keeps it for the whole
// wait, an ended one (also one whose number another process got) is taken
// over, and only the holder's own drop removes it.

#include "core/CreatedLockFile.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr std::chrono::milliseconds shortWait(300);


// partner... simply by making the file named by argument 2, then sleeps
// until it is killed.
const TestSupport::ChildRole holder("created-lock-holder", [](const std::vector<std::string>& args) {
    if (Files::takeCreatedLock(args.at(0), 0600, std::chrono::seconds(5)) != 0)
        return 1;
    std::ofstream(args.at(1)) << "held\n";
    for (;;)
        ::pause();
});

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

std::string lockFileContent(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts a holder of `lock` and waits until it holds it.
pid_t startHolder(const TestSupport::TempDir& dir, const std::string& lock)
{
    TestSupport::ChildOptions options;
    options.args = {lock, dir.file("holding")};
    const pid_t pid = TestSupport::startChild("created-lock-holder", options);
    for (int i = 0; pid > 0 && i < 6000 && !exists(dir.file("holding")); ++i)
        ::usleep(10'000);
    return pid;
}

} // namespace

TEST(CreatedLockFile, ALiveHolderKeepsItAnEndedOneIsTakenOver)
{
    TestSupport::TempDir dir;
    const std::string lock = dir.file("hive.holder");
    const pid_t pid = startHolder(dir, lock);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(exists(dir.file("holding")));

    EXPECT_EQ(Files::takeCreatedLock(lock, 0600, shortWait), EWOULDBLOCK);
    Files::dropCreatedLock(lock); // not ours: stays
    EXPECT_TRUE(exists(lock));

    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    TestSupport::waitChild(pid);
    EXPECT_TRUE(exists(lock)) << "an ended holder leaves its file behind";
    ASSERT_EQ(Files::takeCreatedLock(lock, 0600, shortWait), 0);
    EXPECT_EQ(lockFileContent(lock).rfind(std::to_string(::getpid()) + ' ', 0), 0u) << lockFileContent(lock);
    EXPECT_EQ(Files::takeCreatedLock(lock, 0600, shortWait), EWOULDBLOCK) << "held once at a time";
    Files::dropCreatedLock(lock);
    EXPECT_FALSE(exists(lock));
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), std::vector<std::string>{"holding"});
}

// A holder's number given to a later process (here: this one, started
// at another time) or to none is no holder.
TEST(CreatedLockFile, ANumberReusedOrUnwrittenTellsItsHolderApart)
{
    TestSupport::TempDir dir;
    const std::string lock = dir.file("hive.holder");
    struct Case
    {
        const char* what;
        std::string line;
        bool live;
    };
    const Case cases[] = {
        {"this process at another start", std::to_string(::getpid()) + " 1\n", false},
        {"a number no process has", "2147483600 5\n", false},
        {"a file just made, its line not yet written", "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(lock) << c.line;
        EXPECT_EQ(Files::takeCreatedLock(lock, 0600, shortWait), c.live ? EWOULDBLOCK : 0);
        Files::dropCreatedLock(lock);
        EXPECT_EQ(exists(lock), c.live);
        ::unlink(lock.c_str());
    }
}
