/*
 * Checks the registry calls against hive files kept in temporary folders, so the settings of the
 * user running the tests stay untouched. A typical test creates or opens a key, works through its
 * handle and closes it; the last close in the process is what writes the hive, so checks of the
 * file come after it. Other tests cover where the hive lies, the modes of what is created, and how
 * an open behaves while another holder has the lock file. The lock tests first create and close a
 * key, because that leaves the lock file for the holder to open. One case runs in a child process,
 * whose role is registered here by name.
 */
#include "platform/Registry.h"

#include "core/FairFileLock.h"
#include "core/FileContent.h"
#include "core/InvokingUser.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LockHolders.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace Platform;
using TestSupport::ScopedEnvironment;
using TestSupport::TempDir;
using TestSupport::TempRegistry;

namespace
{

// Drops the result of the read, so a failed one shows up only in the text that comes back. Also
// used for the child's saved standard error.
std::string hiveFileContent(const std::string& path)
{
    std::string text;
    Files::readFileContent(path, text);
    return text;
}

// Keeps the nanoseconds, because a rewrite can fall within the same second as the time it is
// compared with.
struct timespec modificationTime(const std::string& path)
{
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mtim;
}

// The size goes in as the room in the buffer and comes back as the length of the name. A failure
// gives an empty string, so callers look at the result to tell the end of the list from an empty
// name.
std::string enumKey(RegistryKey key, uint32_t index, ERegistryResult& result)
{
    char buffer[64];
    uint32_t size = sizeof buffer;
    result = regEnumKey(key, index, buffer, size);
    return result == rrOK ? std::string(buffer, size) : std::string();
}

// Stores the closing zero with the text, as the readers below expect: "deutsch" has 7 characters
// and takes 8 bytes. A failed ASSERT leaves only this helper, and the calling test goes on.
void setText(RegistryKey key, const std::string& name, const std::string& text)
{
    ASSERT_EQ(regSetValue(key, name, regSZ, text.c_str(), static_cast<uint32_t>(text.size() + 1)), rrOK);
}

} // namespace

TEST(Registry, EveryCallWithItsResults)
{
    TempRegistry registry;
    RegistryKey missing = nullptr;
    // Opening a key that does not exist reports it and creates nothing.
    EXPECT_EQ(regOpenKey(keyCurrentUser, "Software\\Maker", false, missing), rrNotFound);

    RegistryKey key = nullptr;
    bool created = false;
    // One call makes the whole path, missing parents included.
    ASSERT_EQ(regCreateKey(keyCurrentUser, "Software\\Maker\\Product", key, &created), rrOK);
    EXPECT_TRUE(created);
    RegistryKey child = nullptr;
    ASSERT_EQ(regCreateKey(key, "Windows", child, &created), rrOK);
    EXPECT_TRUE(created);
    EXPECT_EQ(regCloseKey(child), rrOK);
    // Another spelling finds the key made above, so nothing is created, yet the call still gives a
    // handle that has to be closed.
    ASSERT_EQ(regCreateKey(key, "WINDOWS", child, &created), rrOK);
    EXPECT_FALSE(created);
    EXPECT_EQ(regCloseKey(child), rrOK);

    const uint32_t five = 5;
    // Set before "Language", so this value has index 0 and "Language" index 1 in the listing
    // below.
    ASSERT_EQ(regSetValue(key, "Count", regDWORD, &five, 4), rrOK);
    setText(key, "Language", "deutsch");

    ERegistryResult result{};
    EXPECT_EQ(enumKey(key, 0, result), "Windows");
    EXPECT_EQ(enumKey(key, 1, result), "");
    EXPECT_EQ(result, rrNoMoreItems);

    // A name longer than the buffer: "more data" with the size it needs.
    char small[4];
    uint32_t size = sizeof small;
    EXPECT_EQ(regEnumValue(key, 1, small, size), rrMoreData);
    // The needed size counts the closing zero: 8 characters of "Language" and one more. After a
    // success the size is the bare length, 8.
    EXPECT_EQ(size, 9u);
    char name[16];
    // The size is both input and output, so it is set again before each call; otherwise the length
    // from the last answer would pass for the room in the buffer.
    size = sizeof name;
    EXPECT_EQ(regEnumValue(key, 1, name, size), rrOK);
    EXPECT_EQ(std::string(name, size), "Language");
    size = sizeof name;
    EXPECT_EQ(regEnumValue(key, 2, name, size), rrNoMoreItems);

    uint32_t type = 0;
    uint32_t length = 0;
    // Without a data buffer the call just tells type and length, which lets a caller size its
    // buffer first. The length is 8: 7 characters and the stored zero.
    EXPECT_EQ(regQueryValue(key, "language", &type, nullptr, &length), rrOK);
    EXPECT_EQ(type, regSZ);
    EXPECT_EQ(length, 8u);
    char data[8];
    // Three bytes are too few for the 8 stored, so the call fails and puts the needed length in
    // place of the 3.
    length = 3;
    EXPECT_EQ(regQueryValue(key, "Language", &type, data, &length), rrMoreData);
    EXPECT_EQ(length, 8u);
    length = sizeof data;
    ASSERT_EQ(regQueryValue(key, "Language", &type, data, &length), rrOK);
    // The explicit 8 takes the closing zero into the expected string, since the stored data has it
    // too.
    EXPECT_EQ(std::string(data, length), std::string("deutsch", 8));
    EXPECT_EQ(regQueryValue(key, "Nothing", &type, nullptr, &length), rrNotFound);

    // Deleting ignores case as well, and a second delete of the same value reports that it is
    // gone.
    EXPECT_EQ(regDeleteValue(key, "COUNT"), rrOK);
    EXPECT_EQ(regDeleteValue(key, "Count"), rrNotFound);
    EXPECT_EQ(regDeleteKey(keyCurrentUser, "Software\\Maker"), rrAccessDenied); // it has sub keys
    EXPECT_EQ(regDeleteKey(key, "windows"), rrOK);
    EXPECT_EQ(regDeleteKey(key, "Windows"), rrNotFound);
    EXPECT_EQ(regCloseKey(key), rrOK);

    RegistryKey reader = nullptr;
    // The writing handle is closed by now, so this opens the saved key, by a path in yet another
    // mix of cases. The false asks for no right to write.
    ASSERT_EQ(regOpenKey(keyCurrentUser, "SOFTWARE\\maker\\PRODUCT", false, reader), rrOK);
    EXPECT_EQ(regSetValue(reader, "X", regDWORD, &five, 4), rrAccessDenied); // opened for reading
    EXPECT_EQ(regCreateKey(reader, "Sub", child), rrAccessDenied);
    // The sub key "Windows" was deleted above, so the listing ends at index 0.
    EXPECT_EQ(enumKey(reader, 0, result), "");
    EXPECT_EQ(result, rrNoMoreItems);
    EXPECT_EQ(regCloseKey(reader), rrOK);
    EXPECT_EQ(regCloseKey(keyCurrentUser), rrOK); // the roots are no handles
}

TEST(Registry, NamesIgnoreCaseButKeepIt)
{
    TempRegistry registry;
    RegistryKey key = nullptr;
    ASSERT_EQ(regCreateKey(keyCurrentUser, "Software\\MiXeD", key), rrOK);
    setText(key, "ValueName", "one");
    setText(key, "VALUENAME", "two"); // the same value, keeping its first spelling
    setText(key, "", "the empty name is a value like any other");
    EXPECT_EQ(regCloseKey(key), rrOK);

    // Opening by another spelling must not change the stored one, which the listing below still
    // shows.
    ASSERT_EQ(regOpenKey(keyCurrentUser, "software\\mixed", false, key), rrOK);
    char name[32];
    uint32_t size = sizeof name;
    ASSERT_EQ(regEnumValue(key, 0, name, size), rrOK);
    EXPECT_EQ(std::string(name, size), "ValueName");
    size = sizeof name;
    // The empty name was set last and comes second, although it would sort first: values are
    // listed in the order they were made.
    ASSERT_EQ(regEnumValue(key, 1, name, size), rrOK);
    // A length of 0 together with rrOK is a real entry with an empty name, not the end of the
    // list.
    EXPECT_EQ(size, 0u);
    char data[64];
    uint32_t length = sizeof data;
    ASSERT_EQ(regQueryValue(key, "valuename", nullptr, data, &length), rrOK);
    // Comparing as a C string works because setText stored the closing zero with the data.
    EXPECT_STREQ(data, "two");
    length = sizeof data;
    ASSERT_EQ(regQueryValue(key, "", nullptr, data, &length), rrOK);
    EXPECT_STREQ(data, "the empty name is a value like any other");
    EXPECT_EQ(regCloseKey(key), rrOK);

    RegistryKey root = nullptr;
    ASSERT_EQ(regOpenKey(keyCurrentUser, "Software", false, root), rrOK);
    size = sizeof name;
    ASSERT_EQ(regEnumKey(root, 0, name, size), rrOK);
    EXPECT_EQ(std::string(name, size), "MiXeD");
    EXPECT_EQ(regCloseKey(root), rrOK);
}

TEST(Registry, PathsWithEmptySegmentsAreRefused)
{
    TempRegistry registry;
    // A separator at the start, at the end, doubled or alone: each leaves a segment without a
    // name.
    for (const char* path : {"\\Software", "Software\\", "Software\\\\Maker", "\\"})
    {
        RegistryKey key = nullptr;
        EXPECT_EQ(regCreateKey(keyCurrentUser, path, key), rrInvalidName) << path;
        EXPECT_EQ(regOpenKey(keyCurrentUser, path, false, key), rrInvalidName) << path;
    }
    // An empty path names no sub key, so the root itself cannot be deleted this way.
    EXPECT_EQ(regDeleteKey(keyCurrentUser, ""), rrInvalidName);
    // Starts with one segment and adds maxKeyDepth more, which is one too many: a limit of 3 would
    // give k\k\k\k, four segments.
    std::string deep = "k";
    for (size_t i = 1; i <= maxKeyDepth; ++i)
        deep += "\\k";
    RegistryKey key = nullptr;
    EXPECT_EQ(regCreateKey(keyCurrentUser, deep, key), rrInvalidName);
    EXPECT_FALSE(std::filesystem::exists(registry.hive())); // nothing was made
}

TEST(Registry, TheFileChangesOnlyAtTheLastClose)
{
    TempRegistry registry;
    const std::string hive = registry.hive();
    RegistryKey first = nullptr;
    RegistryKey second = nullptr;
    ASSERT_EQ(regCreateKey(keyCurrentUser, "Software\\A\\B", first), rrOK);
    // A second open in the same process succeeds at once beside the writing handle, and sees the
    // key "Software" before anything is saved.
    ASSERT_EQ(regOpenKey(keyCurrentUser, "Software", false, second), rrOK);
    setText(first, "V", "1");
    EXPECT_EQ(regCloseKey(first), rrOK);
    EXPECT_FALSE(std::filesystem::exists(hive)); // a handle is still open
    EXPECT_EQ(regCloseKey(second), rrOK);
    ASSERT_TRUE(std::filesystem::exists(hive));
    const std::string written = hiveFileContent(hive);
    EXPECT_NE(written.find("Name=\"V\""), std::string::npos);

    // Read only: the file is not rewritten (same bytes, same time).
    const struct timespec before = modificationTime(hive);
    // File times advance in coarse steps; without the pause a rewrite could get the same time as
    // before and go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(regOpenKey(keyCurrentUser, "Software\\A\\B", false, first), rrOK);
    uint32_t length = 0;
    // Asks for neither type nor data, merely whether the value is there.
    EXPECT_EQ(regQueryValue(first, "V", nullptr, nullptr, &length), rrOK);
    EXPECT_EQ(regCloseKey(first), rrOK);
    const struct timespec after = modificationTime(hive);
    EXPECT_EQ(before.tv_sec, after.tv_sec);
    EXPECT_EQ(before.tv_nsec, after.tv_nsec);
    EXPECT_EQ(hiveFileContent(hive), written);

    // The next open sees what another opener saved (the hive is read afresh).
    std::string changed = written;
    // Both strings are 8 characters long, so the rest of the file keeps its place.
    changed.replace(changed.find("Name=\"V\""), 8, "Name=\"W\"");
    {
        FILE* file = std::fopen(hive.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fwrite(changed.data(), 1, changed.size(), file);
        // Closing flushes the buffered text, which has to be in the file before the open below
        // reads it.
        std::fclose(file);
    }
    ASSERT_EQ(regOpenKey(keyCurrentUser, "Software\\A\\B", false, first), rrOK);
    EXPECT_EQ(regQueryValue(first, "W", nullptr, nullptr, &length), rrOK);
    EXPECT_EQ(regCloseKey(first), rrOK);
}

TEST(Registry, LocationsComeFromTheEnvironment)
{
    TempDir home;
    // This variable outranks the others, so one set in the environment of the test run would
    // decide the paths checked here.
    ScopedEnvironment noMove("KIVAPX_REGISTRY_DIR", std::nullopt);
    ScopedEnvironment homeVariable("HOME", home.path());
    struct Case
    {
        std::optional<std::string> xdg;
        std::string expected;
    };
    // Unset, empty and relative values of XDG_CONFIG_HOME fall back to .config in the home folder;
    // an absolute path is taken as it is.
    const Case cases[] = {
        {std::nullopt, home.path() + "/.config/kivapx/registry/HKEY_CURRENT_USER.xml"},
        {"", home.path() + "/.config/kivapx/registry/HKEY_CURRENT_USER.xml"},
        {"relative/config", home.path() + "/.config/kivapx/registry/HKEY_CURRENT_USER.xml"},
        {"/elsewhere/config", "/elsewhere/config/kivapx/registry/HKEY_CURRENT_USER.xml"},
    };
    for (const Case& c : cases)
    {
        ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(registryHivePath(rtCurrentUser), c.expected) << c.xdg.value_or("(unset)");
    }
    // The machine's hive depends on neither HOME nor XDG_CONFIG_HOME.
    EXPECT_EQ(registryHivePath(rtLocalMachine), "/var/lib/kivapx/registry/HKEY_LOCAL_MACHINE.xml");
    {
        // An empty variable counts as unset; taken literally it would put the hive at the top of
        // the file system.
        ScopedEnvironment empty("KIVAPX_REGISTRY_DIR", "");
        EXPECT_EQ(registryHivePath(rtLocalMachine), "/var/lib/kivapx/registry/HKEY_LOCAL_MACHINE.xml");
    }
    {
        // Both hives move, and they lie directly in the given folder, without "kivapx/registry"
        // below it.
        ScopedEnvironment moved("KIVAPX_REGISTRY_DIR", "/portable");
        EXPECT_EQ(registryHivePath(rtCurrentUser), "/portable/HKEY_CURRENT_USER.xml");
        EXPECT_EQ(registryHivePath(rtLocalMachine), "/portable/HKEY_LOCAL_MACHINE.xml");
    }
    {
        // Without HOME the password entry tells the home folder.
        ScopedEnvironment noHome("HOME", std::nullopt);
        ScopedEnvironment noXdg("XDG_CONFIG_HOME", std::nullopt);
        const std::string path = registryHivePath(rtCurrentUser);
        // The home depends on the account that runs the test, so only the form of the path is
        // checked: it starts with a slash and has the usual folders.
        EXPECT_EQ(path.rfind('/', 0), 0u) << path;
        EXPECT_NE(path.find("/.config/kivapx/registry/"), std::string::npos) << path;
    }
}

// pkexec leaves root's HOME and names the user only by PKEXEC_UID: the
// user's settings are still the ones found, in the home of their password entry.
TEST(Registry, UnderPkexecTheUsersHiveIsInTheirHome)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the invoking user only counts when we run as root";
    const std::string nobodyHome = Utils::homeFolder(65534).value_or("");
    // Without a home for this account the paths below would have nothing to be compared with.
    ASSERT_FALSE(nobodyHome.empty());
    ScopedEnvironment noMove("KIVAPX_REGISTRY_DIR", std::nullopt);
    ScopedEnvironment noXdg("XDG_CONFIG_HOME", std::nullopt);
    // HOME names root's folder, as pkexec leaves it, so a lookup that trusted HOME would give a
    // different path and fail.
    ScopedEnvironment rootsHome("HOME", Utils::homeFolder(0).value_or("/root"));
    // A SUDO_UID left from the test run could name another user than PKEXEC_UID does.
    ScopedEnvironment noSudo("SUDO_UID", std::nullopt);
    ScopedEnvironment pkexec("PKEXEC_UID", "65534");
    EXPECT_EQ(registryUserHome(), nobodyHome);
    EXPECT_EQ(registryHivePath(rtCurrentUser), nobodyHome + "/.config/kivapx/registry/HKEY_CURRENT_USER.xml");
}

TEST(Registry, TheUserFolderIs0700AndTheHive0600)
{
    TempDir home;
    ScopedEnvironment noMove("KIVAPX_REGISTRY_DIR", std::nullopt);
    ScopedEnvironment homeVariable("HOME", home.path());
    ScopedEnvironment noXdg("XDG_CONFIG_HOME", std::nullopt);
    RegistryKey key = nullptr;
    ASSERT_EQ(regCreateKey(keyCurrentUser, "Software\\A\\B", key), rrOK);
    setText(key, "V", "x");
    ASSERT_EQ(regCloseKey(key), rrOK);
    const auto mode = [](const std::string& path) {
        struct stat info{};
        ::stat(path.c_str(), &info);
        // Drops the file type and keeps the permission bits with setuid, setgid and sticky, so the
        // comparisons below are exact.
        return info.st_mode & 07777;
    };
    const std::string folder = home.path() + "/.config/kivapx/registry";
    EXPECT_EQ(mode(folder), 0700u);
    // The folder above is created on the way too and must be just as private.
    EXPECT_EQ(mode(home.path() + "/.config/kivapx"), 0700u);
    EXPECT_EQ(mode(folder + "/HKEY_CURRENT_USER.xml"), 0600u);
    // The lock file stays behind after the close, with the same mode as the hive.
    EXPECT_EQ(mode(folder + "/HKEY_CURRENT_USER.xml.lock"), 0600u);
}

TEST(Registry, AnOpenWaitsForTheLockOnlySoLong)
{
    TempRegistry registry;
    RegistryKey key = nullptr;
    ASSERT_EQ(regCreateKey(keyCurrentUser, "Software", key), rrOK);
    ASSERT_EQ(regCloseKey(key), rrOK);

    // Another holder of the lock (its own open file description counts as
    // another process).
    const int holder = ::open((registry.hive() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // A wait of 0 ms takes the lock at once or fails; nobody else should hold it here.
    ASSERT_EQ(Files::lockFairly(holder, std::chrono::milliseconds(0)), 0);
    TestSupport::ScopedLogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(regOpenKey(keyCurrentUser, "Software", false, key), rrBusy);
    const auto waited = std::chrono::steady_clock::now() - start;
    ::close(holder);
    // The lower bound shows that the open really waited, the upper one that it did not start over
    // after its time was up.
    EXPECT_GE(waited, std::chrono::milliseconds(registryLockWaitMs));
    EXPECT_LT(waited, std::chrono::milliseconds(2 * registryLockWaitMs)) << "no second round of waiting";
    // The number is written out here and not taken from registryLockWaitMs, so a change of the
    // wait may need a change of this text.
    EXPECT_TRUE(log.contains("another process held it for 5000 ms"));

    ASSERT_EQ(regOpenKey(keyCurrentUser, "Software", false, key), rrOK); // free again
    EXPECT_EQ(regCloseKey(key), rrOK);
}

// Threads of one process that open while another process holds the lock
// (stopped in a terminal) each wait their own deadline: none waits behind
// another thread's wait, which made the fourth of them wait four deadlines.
TEST(Registry, ThreadsAgainstAStoppedHolderEachEndAtTheirOwnDeadline)
{
    TempRegistry registry;
    RegistryKey key = nullptr;
    ASSERT_EQ(regCreateKey(keyCurrentUser, "Software", key), rrOK);
    ASSERT_EQ(regCloseKey(key), rrOK);
    TestSupport::StoppedLockHolder holder(registry.hive() + ".lock");
    // The threads must start against a lock that is already held, or their opens could succeed.
    ASSERT_TRUE(holder.holding());

    using Clock = std::chrono::steady_clock;
    constexpr int threads = 4;
    struct Call
    {
        // What a thread brings back: the checks run in the test's own thread, where SCOPED_TRACE
        // can name the call.
        ERegistryResult result = rrOK;
        Clock::duration waited{};
        std::string problem;
    };
    // std::launch::async runs the calls at the same time; deferred ones would run one after
    // another inside get() and test nothing about waiting together.
    std::vector<std::future<Call>> calls;
    for (int i = 0; i < threads; ++i)
        calls.push_back(std::async(std::launch::async, [] {
            Call call;
            const Clock::time_point start = Clock::now();
            RegistryKey opened = nullptr;
            call.result = regOpenKey(keyCurrentUser, "Software", false, opened);
            call.waited = Clock::now() - start;
            // Should an open succeed against expectation, its handle is closed so that it does not
            // stay open in this process.
            if (call.result == rrOK)
                regCloseKey(opened);
            // Read in the thread that made the call, right after it.
            call.problem = lastRegistryProblem();
            return call;
        }));
    for (int i = 0; i < threads; ++i)
    {
        SCOPED_TRACE(i);
        const Call call = calls[i].get();
        EXPECT_EQ(call.result, rrBusy) << registryResultName(call.result);
        // With a wait of 5000 ms, threads queued behind each other would end after about 5000,
        // 10000, 15000 and 20000 ms; the limit of 10000 catches all but the first.
        EXPECT_LT(call.waited, std::chrono::milliseconds(2 * registryLockWaitMs))
            << "waited " << std::chrono::duration_cast<std::chrono::milliseconds>(call.waited).count() << " ms";
        EXPECT_NE(call.problem.find("cannot lock " + registry.hive() + ".lock"), std::string::npos) << call.problem;
    }

    holder.resume();
    // The failed opens leave nothing behind that keeps this process from opening once the holder
    // runs again.
    ASSERT_EQ(regOpenKey(keyCurrentUser, "Software", false, key), rrOK);
    EXPECT_EQ(regCloseKey(key), rrOK);
}

// Each call counts its wait from its own start: after a call and a pause
// longer than a wait, two threads against a stopped holder each wait a whole
// wait before they give up. A deadline kept from an earlier call, or one
// shared by the threads, would let them give up at once.
TEST(Registry, EachCallWaitsItsOwnWholeDeadline)
{
    TempRegistry registry;
    RegistryKey key = nullptr;
    ASSERT_EQ(regCreateKey(keyCurrentUser, "Software", key), rrOK);
    ASSERT_EQ(regCloseKey(key), rrOK);
    // A deadline set by the calls above has run out by at least 500 ms when this pause ends, so
    // reusing it would make the opens below fail at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(registryLockWaitMs + 500));
    TestSupport::StoppedLockHolder holder(registry.hive() + ".lock");
    ASSERT_TRUE(holder.holding());

    using Clock = std::chrono::steady_clock;
    std::vector<std::future<std::pair<ERegistryResult, Clock::duration>>> calls;
    for (int i = 0; i < 2; ++i)
        calls.push_back(std::async(std::launch::async, [] {
            const Clock::time_point start = Clock::now();
            RegistryKey opened = nullptr;
            const ERegistryResult result = regOpenKey(keyCurrentUser, "Software", false, opened);
            const Clock::duration waited = Clock::now() - start;
            if (result == rrOK)
                regCloseKey(opened);
            return std::make_pair(result, waited);
        }));
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        // Waiting for the results in order does not distort the times, since each thread measured
        // its own.
        const auto [result, waited] = calls[i].get();
        EXPECT_EQ(result, rrBusy) << registryResultName(result);
        // The lower bound is the point here; the test before checks the upper one.
        EXPECT_GE(waited, std::chrono::milliseconds(registryLockWaitMs))
            << "gave up after " << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
    }
    holder.resume();
}

namespace
{

// Writes a value twice, each time through a fresh load of the hive, with
// byte locks refused; standard error goes to argument 1.
const TestSupport::ChildRole noLockWriter("registry-without-byte-locks", [](const std::vector<std::string>& args) {
    // Each step that fails has its own exit code, 10 to 13, so the parent's comparison with 0
    // shows which one it was.
    if (!TestSupport::refuseByteLocks())
        return 10;
    std::string said;
    {
        TestSupport::StderrCapture error;
        // Closing the one open handle saves the hive, so the second round loads it again; a notice
        // given at each load would appear twice.
        for (const char* text : {"first", "second"})
        {
            RegistryKey key = nullptr;
            if (regCreateKey(keyCurrentUser, "Software\\A\\B", key) != rrOK)
                return 11;
            const std::string data(text);
            if (regSetValue(key, "V", regSZ, data.c_str(), static_cast<uint32_t>(data.size() + 1)) != rrOK)
                return 12;
            if (regCloseKey(key) != rrOK)
                return 13;
        }
        // Taken while the capture still exists, and kept in a string that outlives it.
        said = error.text();
    }
    std::ofstream(args.at(0)) << said;
    return 0;
});

} // namespace

// On a file system that keeps no byte locks (the lock call fails with
// ENOLCK) the settings are saved all the same, and standard error says once
// that copies running at once take turns there through a lock file.
TEST(Registry, WithoutByteLocksTheHiveIsSavedAndTheUserToldOnce)
{
    TempRegistry registry;
    TempDir folder;
    TestSupport::ChildOptions options;
    options.args = {folder.file("stderr")};
    // The child works on this test's temporary registry, so the parent can read the hive it saved.
    options.environment = {{"KIVAPX_REGISTRY_DIR", registry.folder()}};
    ASSERT_EQ(TestSupport::runChild("registry-without-byte-locks", options), 0);
    // The second text in the file shows that the later round was saved too, not just the first.
    EXPECT_NE(hiveFileContent(registry.hive()).find("second"), std::string::npos) << hiveFileContent(registry.hive());
    const std::string said = hiveFileContent(folder.file("stderr"));
    // One line end for two loads and saves: the notice came once and takes a single line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("take turns on the settings"), std::string::npos) << said;
    EXPECT_NE(said.find(registry.folder()), std::string::npos) << said;
}
