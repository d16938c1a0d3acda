#include "core/MD5Hasher.h"
#include "core/ObjectDescriber.h"
#include "core/Process.h"
#include "core/SingleInstance.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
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

bool waitUntilBound(const std::string& name)
{
    for (int tries = 0; tries < 1000; ++tries)
    {
        if (abstractNameBound(name))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string described(const Utils::SingleInstance& guard)
{
    std::ostringstream out;
    ObjectDescriber describer(out);
    guard.describe(describer);
    return out.str();
}

// Another program that happens to hold an abstract name (args: the name
// without its leading NUL) until the parent opens the start gate.
const TestSupport::ChildRole nameHolder("hold-abstract-name", [](const std::vector<std::string>& args) {
    const int holder = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, args.at(0).data(), args.at(0).size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + args.at(0).size());
    if (holder < 0 || ::bind(holder, reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return 1;
    TestSupport::waitForStart();
    return 0;
});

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

TEST(SingleInstance, ASignalNameHeldByAnotherProgramLeavesTheFirstCopyFirst)
{
    // Another program holding the signal name must not keep this one from
    // starting; later copies still find the first by its instance name.
    const std::string id = identifier("held");
    const std::string eventName = Utils::singleInstanceName("SDSIE_", id);
    int gate[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
    TestSupport::ChildOptions options;
    options.args = {eventName};
    options.startGate = gate[0];
    const pid_t holder = TestSupport::startChild("hold-abstract-name", options);
    ::close(gate[0]);
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(waitUntilBound(eventName));
    {
        TestSupport::ScopedLogCapture log;
        Guard first(id);
        EXPECT_TRUE(first.isFirstInstance());
        EXPECT_TRUE(abstractNameBound(Utils::singleInstanceName("SDSIM_", id)));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, Log::levWarning);
        EXPECT_NE(log.lines()[0].message.find("cannot take the signal name"), std::string::npos);
        EXPECT_NE(log.lines()[0].message.find(eventName), std::string::npos);
        EXPECT_NE(described(first).find("HasEvent=0"), std::string::npos) << described(first);

        Guard later(id);
        EXPECT_FALSE(later.isFirstInstance());
        later.signal();
        first.poll();
        EXPECT_EQ(first.FActivations, 0) << "the signal went to the other program";
    }
    ::close(gate[1]);
    const int status = TestSupport::waitChild(holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
