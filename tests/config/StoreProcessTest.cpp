// Settings saved by real processes at once, and by processes that die or
// run out of room in the middle of a save.

#include "config/StoreWindowsRegistry.h"
#include "config/TreeChanges.h"

#include "core/FileContent.h"
#include "platform/RegistryHive.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LockHolders.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/TempRegistry.h"

#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Configuration;
using TestSupport::ChildOptions;
using TestSupport::TempRegistry;

namespace
{

constexpr int racingChildren = 8;
constexpr int racingRounds = 50;
constexpr int bigTreeValues = 2000;
const std::string sharedPath = "HKCU\\Software\\Race\\Shared";
const std::string bigPath = "HKCU\\Software\\Maker\\Big";

std::string ownPath(int id)
{
    return "HKCU\\Software\\Race\\Own" + std::to_string(id);
}

std::string content(const std::string& path)
{
    std::string text;
    Files::readFileContent(path, text);
    return text;
}

using TestSupport::folderEntries;

const std::vector<std::string> onlyTheHive{"HKEY_CURRENT_USER.xml", "HKEY_CURRENT_USER.xml.lock"};

// A tree whose every value carries the same mark, so a mix of two saves shows.
std::unique_ptr<ConfigNode> markedTree(int mark, int round)
{
    auto tree = std::make_unique<ConfigNode>();
    tree->getOrCreateValue("Owner")->setInt(mark);
    tree->getOrCreateValue("Round")->setInt(round);
    for (const char* name : {"Detail/A", "Detail/B", "Detail/Deeper/C", "Z"})
        tree->getOrCreateValue(name)->setString(std::to_string(mark) + "-" + std::to_string(round));
    return tree;
}

// The mark when every value of the tree carries one and the same.
int wholeMark(const ConfigNode& tree)
{
    const int mark = tree.findValue("Owner") ? tree.findValue("Owner")->getInt() : -1;
    const int round = tree.findValue("Round") ? tree.findValue("Round")->getInt() : -1;
    const std::string text = std::to_string(mark) + "-" + std::to_string(round);
    for (const char* name : {"Detail/A", "Detail/B", "Detail/Deeper/C", "Z"})
        if (!tree.findValue(name) || tree.findValue(name)->getString() != text)
            return -1;
    return mark;
}

std::unique_ptr<ConfigNode> bigTree(char letter)
{
    auto tree = std::make_unique<ConfigNode>();
    for (int i = 0; i < bigTreeValues; ++i)
        tree->getOrCreateValue("Group" + std::to_string(i % 10) + "/Value" + std::to_string(i))
            ->setString(std::string(200, letter));
    return tree;
}

// The letter of a whole big tree, or 0 for a partial or mixed one.
char bigTreeLetter(const ConfigNode& tree)
{
    char letter = 0;
    int count = 0;
    for (const auto& group : tree.children())
        for (const auto& value : group->values())
        {
            const std::string text = value->getString();
            if (text.size() != 200 || text.find_first_not_of(text[0]) != std::string::npos ||
                (letter && text[0] != letter))
                return 0;
            letter = text[0];
            ++count;
        }
    return count == bigTreeValues ? letter : 0;
}

std::unique_ptr<ConfigNode> loadFrom(const std::string& path)
{
    return std::unique_ptr<ConfigNode>(StoreWindowsRegistry(path).load());
}

const TestSupport::ChildRole racingSaver("racing-saver", [](const std::vector<std::string>& args) {
    const int id = std::stoi(args.at(0));
    TestSupport::waitForStart();
    for (int round = 0; round < racingRounds; ++round)
    {
        if (!StoreWindowsRegistry(ownPath(id)).save(markedTree(id, round).get()))
            return 10;
        if (!StoreWindowsRegistry(sharedPath).save(markedTree(id, round).get()))
            return 11;
    }
    return 0;
});

// Saves big trees of alternating letters until it is killed.
const TestSupport::ChildRole endlessSaver("endless-saver", [](const std::vector<std::string>&) {
    for (int round = 0;; ++round)
        if (!StoreWindowsRegistry(bigPath).save(bigTree(round % 2 ? 'B' : 'A').get()))
            return 1;
});

// 0 when one big save worked, 1 when it failed.
const TestSupport::ChildRole bigSaver("big-saver", [](const std::vector<std::string>&) {
    return StoreWindowsRegistry(bigPath).save(bigTree('Z').get()) ? 0 : 1;
});

const std::string copiesPath = "HKCU\\Software\\Maker\\Copies";

// A copy of the program on a file system without byte locks: it loads the
// settings, waits for the start, then saves its own option (argument 1,
// set to argument 2) over them.
const TestSupport::ChildRole unlockedCopy("unlocked-copy", [](const std::vector<std::string>& args) {
    if (!TestSupport::refuseByteLocks())
        return 10;
    std::unique_ptr<ConfigNode> session(StoreWindowsRegistry(copiesPath).loadOrCreate());
    if (!session)
        return 11;
    const std::unique_ptr<ConfigNode> baseline = copyTree(*session);
    TestSupport::waitForStart();
    session->getOrCreateValue(args.at(0))->setInt(std::stoi(args.at(1)));
    return StoreWindowsRegistry(copiesPath).saveChangesOver(*session, *baseline) ? 0 : 12;
});

// How long each process of the stress saves: KIV_SETTINGS_STRESS_SECONDS,
// else a few seconds, enough for every thread to save many times.
int stressSeconds()
{
    const char* text = std::getenv("KIV_SETTINGS_STRESS_SECONDS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : 3;
}

constexpr int stressProcesses = 16;
constexpr int stressThreads = 4;

std::string stressName(const std::string& process, int thread)
{
    return "P" + process + "T" + std::to_string(thread);
}

// Threads that each save their own value, counting up, until the time is
// over; argument 2 gets each value's last count that a save reported saved,
// the saves that failed, and those that found the lock taken for a whole
// wait: 64 savers in turn on a machine busy enough can make a save wait that
// long, which is no fault.
const TestSupport::ChildRole stressSaver("stress-saver", [](const std::vector<std::string>& args) {
    const std::string process = args.at(0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(args.at(1)));
    TestSupport::waitForStart();
    std::vector<int> saved(stressThreads, 0);
    std::vector<int> failed(stressThreads, 0);
    std::vector<int> kept(stressThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < stressThreads; ++t)
        threads.emplace_back([&, t] {
            ConfigNode session;
            std::unique_ptr<ConfigNode> baseline = std::make_unique<ConfigNode>();
            // A thread goes on past the end until it saved once: that it gets
            // its turn is what counts, not how soon on a busy machine.
            const auto givenUp = end + std::chrono::seconds(60);
            for (int count = 1; std::chrono::steady_clock::now() < (saved[t] > 0 ? end : givenUp); ++count)
            {
                session.getOrCreateValue(stressName(process, t))->setInt(count);
                StoreWindowsRegistry store(copiesPath);
                if (!store.saveChangesOver(session, *baseline))
                {
                    ++(store.lockedOut() ? kept[t] : failed[t]);
                    continue;
                }
                saved[t] = count;
                baseline = copyTree(session);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::ofstream out(args.at(2));
    for (int t = 0; t < stressThreads; ++t)
        out << stressName(process, t) << ' ' << saved[t] << ' ' << failed[t] << ' ' << kept[t] << '\n';
    return 0;
});

} // namespace

// Processes of several threads each, all saving at once: no save fails but
// for a wait that ran out, no value stays older than its last save that
// reported success, and every thread of every process gets to save (none is
// kept out by another).
TEST(StoreProcesses, ThreadsOfManyProcessesEachSaveAndLoseNothing)
{
    TempRegistry registry;
    TestSupport::TempDir reports;
    int gate[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < stressProcesses; ++p)
    {
        ChildOptions options;
        options.args = {std::to_string(p), std::to_string(stressSeconds()), reports.file(std::to_string(p))};
        options.startGate = gate[0];
        options.environment = {{"KIVAPX_REGISTRY_DIR", registry.folder()}};
        const pid_t pid = TestSupport::startChild("stress-saver", options);
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t pid : children)
    {
        const int status = TestSupport::waitChild(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    const std::unique_ptr<ConfigNode> stored = loadFrom(copiesPath);
    ASSERT_TRUE(stored);
    for (int p = 0; p < stressProcesses; ++p)
    {
        std::ifstream in(reports.file(std::to_string(p)));
        std::string name;
        int saved = 0;
        int failed = 0;
        int kept = 0;
        int lines = 0;
        while (in >> name >> saved >> failed >> kept)
        {
            ++lines;
            SCOPED_TRACE(name);
            EXPECT_EQ(failed, 0) << "saves failed (besides " << kept << " kept waiting too long)";
            EXPECT_GT(saved, 0) << "never saved";
            const ConfigValue* value = stored->findValue(name);
            EXPECT_TRUE(value && value->getInt() >= saved)
                << "stored " << (value ? value->getInt() : -1) << ", last saved " << saved;
        }
        EXPECT_EQ(lines, stressThreads) << "process " << p;
    }
}

// Two copies that save different options at once where the lock calls fail
// (ENOLCK): neither removes the other's temporary, and the one whose rename
// comes later puts its change over the other's file: both stay, every run.
TEST(StoreProcesses, WithoutByteLocksTwoCopiesSavingAtOnceKeepBothChanges)
{
    TempRegistry registry;
    constexpr int runs = 20;
    for (int run = 1; run <= runs; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        int gate[2];
        ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
        std::vector<pid_t> children;
        for (const char* option : {"ShowPhysicalDevices", "ShowLogicalDevices"})
        {
            ChildOptions options;
            options.args = {option, std::to_string(run)};
            options.startGate = gate[0];
            options.environment = {{"KIVAPX_REGISTRY_DIR", registry.folder()}};
            const pid_t pid = TestSupport::startChild("unlocked-copy", options);
            ASSERT_GT(pid, 0);
            children.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (const pid_t pid : children)
        {
            const int status = TestSupport::waitChild(pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        }
        const std::unique_ptr<ConfigNode> stored = loadFrom(copiesPath);
        ASSERT_TRUE(stored);
        for (const char* option : {"ShowPhysicalDevices", "ShowLogicalDevices"})
        {
            const ConfigValue* value = stored->findValue(option);
            EXPECT_TRUE(value && value->getInt() == run) << option << " lost";
        }
    }
    EXPECT_EQ(folderEntries(registry.folder()), onlyTheHive) << "a temporary was left";
}

TEST(StoreProcesses, RacingSavesLoseNothingAndNeverMix)
{
    TempRegistry registry;
    int gate[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0); // only the duplicate each child gets stays open there
    std::vector<pid_t> children;
    for (int id = 0; id < racingChildren; ++id)
    {
        ChildOptions options;
        options.args = {std::to_string(id)};
        options.startGate = gate[0];
        const pid_t pid = TestSupport::startChild("racing-saver", options);
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]); // every child starts now
    for (const pid_t pid : children)
    {
        const int status = TestSupport::waitChild(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }

    Platform::HiveKey hive;
    std::string error;
    EXPECT_TRUE(Platform::decodeHive(content(registry.hive()), hive, error)) << error;
    for (int id = 0; id < racingChildren; ++id)
    {
        std::unique_ptr<ConfigNode> own = loadFrom(ownPath(id));
        ASSERT_TRUE(own) << id;
        EXPECT_EQ(wholeMark(*own), id);
        EXPECT_EQ(own->findValue("Round")->getInt(), racingRounds - 1);
    }
    std::unique_ptr<ConfigNode> shared = loadFrom(sharedPath);
    ASSERT_TRUE(shared);
    EXPECT_GE(wholeMark(*shared), 0);
    EXPECT_EQ(shared->findValue("Round")->getInt(), racingRounds - 1);
    EXPECT_EQ(folderEntries(registry.folder()), onlyTheHive);
}

TEST(StoreProcesses, KilledMidSaveTheHiveStaysWhole)
{
    TempRegistry registry;
    ASSERT_TRUE(StoreWindowsRegistry(bigPath).save(bigTree('S').get()));
    std::mt19937 random(12345);
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        const pid_t pid = TestSupport::startChild("endless-saver", ChildOptions{});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 900));
        ::kill(pid, SIGKILL);
        const int status = TestSupport::waitChild(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself: " << status;

        std::unique_ptr<ConfigNode> tree = loadFrom(bigPath);
        ASSERT_TRUE(tree) << attempt;
        EXPECT_NE(bigTreeLetter(*tree), 0) << attempt;
    }
    ASSERT_TRUE(StoreWindowsRegistry(bigPath).save(bigTree('E').get()));
    EXPECT_EQ(bigTreeLetter(*loadFrom(bigPath)), 'E');
    EXPECT_EQ(folderEntries(registry.folder()), onlyTheHive);
}

TEST(StoreProcesses, AFileSizeLimitMidSaveKeepsTheOldHive)
{
    TempRegistry registry;
    ASSERT_TRUE(StoreWindowsRegistry(bigPath).save(markedTree(1, 1).get()));
    const std::string before = content(registry.hive());

    // Killed by SIGXFSZ in the middle of the write.
    ChildOptions killed;
    killed.fileSizeLimit = 64 * 1024;
    EXPECT_EQ(TestSupport::runChild("big-saver", killed), 128 + SIGXFSZ);
    EXPECT_EQ(content(registry.hive()), before);
    ASSERT_TRUE(loadFrom(bigPath));
    EXPECT_EQ(wholeMark(*loadFrom(bigPath)), 1);

    // With the signal ignored the write fails with EFBIG: save says so.
    ChildOptions refused = killed;
    refused.ignoreFileSizeSignal = true;
    EXPECT_EQ(TestSupport::runChild("big-saver", refused), 1);
    EXPECT_EQ(content(registry.hive()), before);

    // The next save works and clears what the killed writer left.
    ASSERT_TRUE(StoreWindowsRegistry(bigPath).save(markedTree(2, 2).get()));
    EXPECT_EQ(wholeMark(*loadFrom(bigPath)), 2);
    EXPECT_EQ(folderEntries(registry.folder()), onlyTheHive);
}

TEST(StoreProcesses, AFullFileSystemKeepsTheOldHive)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    TestSupport::ScopedTmpfs tmpfs(256 * 1024);
    ASSERT_TRUE(tmpfs.mounted());
    TestSupport::ScopedEnvironment folder("KIVAPX_REGISTRY_DIR", tmpfs.path());
    ASSERT_TRUE(StoreWindowsRegistry(bigPath).save(markedTree(3, 3).get()));
    const std::string hive = tmpfs.path() + "/HKEY_CURRENT_USER.xml";
    const std::string before = content(hive);

    // Fill what is left.
    FILE* filler = std::fopen((tmpfs.path() + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0)
    {
    }
    std::fclose(filler);

    EXPECT_FALSE(StoreWindowsRegistry(bigPath).save(bigTree('F').get()));
    EXPECT_EQ(content(hive), before);
    EXPECT_EQ(folderEntries(tmpfs.path()),
              (std::vector<std::string>{"HKEY_CURRENT_USER.xml", "HKEY_CURRENT_USER.xml.lock", "filler"}));
    EXPECT_EQ(wholeMark(*loadFrom(bigPath)), 3);
}
