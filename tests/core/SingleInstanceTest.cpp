#include "core/MD5Hasher.h"
#include "core/Process.h"
#include "core/SingleInstance.h"

#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

class Guard : public Utils::SingleInstance
{
public:
    using SingleInstance::SingleInstance;
    void activated() override { ++FActivations; }
    int FActivations = 0;
};

// Unique per test run, so parallel tests and earlier runs never meet.
std::string identifier(const std::string& name)
{
    return "KIVAPX test " + name + " " + std::to_string(::getpid());
}

std::string uid()
{
    return std::to_string(::getuid());
}

bool abstractNameBound(const std::string& name)
{
    std::ifstream table("/proc/net/unix");
    for (std::string line; std::getline(table, line);)
        if (line.size() >= name.size() + 1 && line.compare(line.size() - name.size() - 1, std::string::npos, "@" + name) == 0)
            return true;
    return false;
}

struct Peer
{
    Utils::Process process;

    explicit Peer(const std::string& id, int pollMs, const std::vector<std::string>& prefix = {},
                  const std::string& option = "")
    {
        if (prefix.empty())
            process.setExecutable(KIV_SINGLE_INSTANCE_PEER);
        else
        {
            process.setExecutable(prefix[0]);
            for (size_t i = 1; i < prefix.size(); ++i)
                process.addArgument(prefix[i]);
            process.addArgument(KIV_SINGLE_INSTANCE_PEER);
        }
        process.addArgument(id);
        process.addArgument(std::to_string(pollMs));
        if (!option.empty())
            process.addArgument(option);
        EXPECT_TRUE(process.start()) << process.commandLine();
    }

    std::string line()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string text;
        while (std::chrono::steady_clock::now() < end)
        {
            if (process.readOutputLine(text))
                return text;
            if (!process.isRunning() && !process.readOutputLine(text))
                return "<ended " + std::to_string(process.exitCode()) + ">";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "<no line>";
    }
};

} // namespace

TEST(SingleInstance, NamesKeepLettersDigitsAndBlanksAndTheUser)
{
    const struct
    {
        std::string identifier;
        std::string filtered;
    } cases[] = {
        {"My App 2.0!", "My App 20"},
        {"", ""},
        {"caf\xC3\xA9-\tX_y", "cafXy"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Utils::filterInstanceIdentifier(c.identifier), c.filtered);
        EXPECT_EQ(Utils::singleInstanceName("SDSIM_", c.identifier), "SDSIM_" + c.filtered + "_" + uid());
        EXPECT_EQ(Utils::singleInstanceName("SDSIE_", c.identifier), "SDSIE_" + c.filtered + "_" + uid());
    }

    // Past what an abstract address holds, the filtered identifier's digest stands in.
    const std::string longId(200, 'a');
    Crypto::MD5Hasher md5;
    md5.update(longId.data(), static_cast<uint32_t>(longId.size()));
    const std::string hashed = Utils::singleInstanceName("SDSIM_", longId + ".!");
    EXPECT_EQ(hashed, "SDSIM_" + md5.hexDigest() + "_" + uid());
    EXPECT_LE(hashed.size(), 107u);
    const std::string fits(107 - 6 - 1 - uid().size(), 'b');
    EXPECT_EQ(Utils::singleInstanceName("SDSIM_", fits).size(), 107u) << "a name that just fits is kept";
}

TEST(SingleInstance, LaterCopiesWakeTheFirstOnce)
{
    const std::string id = identifier("wake");
    Guard first(id);
    ASSERT_TRUE(first.isFirstInstance());
    EXPECT_TRUE(abstractNameBound(Utils::singleInstanceName("SDSIM_", id)));
    EXPECT_TRUE(abstractNameBound(Utils::singleInstanceName("SDSIE_", id)));

    first.signal(); // a first copy has nobody to wake
    first.poll();
    EXPECT_EQ(first.FActivations, 0);
    {
        Guard second(id);
        Guard third(id + "..."); // differs only in dropped characters
        EXPECT_FALSE(second.isFirstInstance());
        EXPECT_FALSE(third.isFirstInstance());
        second.signal();
        third.signal();
        second.poll();
        EXPECT_EQ(second.FActivations, 0);
    }
    first.poll();
    EXPECT_EQ(first.FActivations, 1) << "two signals between polls give one activation";
    first.poll();
    EXPECT_EQ(first.FActivations, 1);
}

TEST(SingleInstance, TheNameIsFreeAgainWhenTheFirstCopyGoes)
{
    const std::string id = identifier("free");
    {
        Guard first(id);
        ASSERT_TRUE(first.isFirstInstance());
    }
    EXPECT_FALSE(abstractNameBound(Utils::singleInstanceName("SDSIM_", id)));
    Guard next(id);
    EXPECT_TRUE(next.isFirstInstance());
}

TEST(SingleInstance, TwoProcessesMeet)
{
    const std::string id = identifier("processes");
    Peer first(id, 3000);
    ASSERT_EQ(first.line(), "first");
    Peer second(id, 0);
    EXPECT_EQ(second.line(), "later");
    second.process.waitForExit();
    EXPECT_EQ(second.process.exitCode(), 0u);
    EXPECT_EQ(first.line(), "activated 1");

    // A crash leaves no name behind.
    Peer crashed(id, 60000);
    ASSERT_EQ(crashed.line(), "first");
    crashed.process.terminate(9);
    crashed.process.waitForExit();
    Guard after(id);
    EXPECT_TRUE(after.isFirstInstance());
}

TEST(SingleInstance, AGuardThatCannotMakeItsSocketCountsAsFirst)
{
    // Failing to start for an unrelated reason would be worse than running twice.
    const std::string id = identifier("nosockets");
    Guard holder(id);
    Peer starved(id, 0, {}, "no-sockets");
    EXPECT_EQ(starved.line(), "first");
    starved.process.waitForExit();
    EXPECT_EQ(starved.process.exitCode(), 0u);
}

TEST(SingleInstance, OtherUsersHaveGuardsOfTheirOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running the peer as uid 65534 needs root";
    const std::string id = identifier("users");
    Guard mine(id);
    ASSERT_TRUE(mine.isFirstInstance());
    Peer other(id, 0, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    EXPECT_EQ(other.line(), "first");
    other.process.waitForExit();
    mine.poll();
    EXPECT_EQ(mine.FActivations, 0);
}
