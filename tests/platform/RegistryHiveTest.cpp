#include "platform/Registry.h"

#include "core/FileContent.h"
#include "core/InputLimits.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempRegistry.h"

#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Platform;
using TestSupport::ScopedEnvironment;
using TestSupport::TempDir;
using TestSupport::TempRegistry;

namespace
{

constexpr uid_t nobody = 65534;

std::string content(const std::string& path)
{
    std::string text;
    Files::readFileContent(path, text);
    return text;
}

void writeFile(const std::string& path, const std::string& text, mode_t mode = 0600)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    ::chmod(path.c_str(), mode);
}

using TestSupport::folderEntries;

// The data of a value after a fresh load of the hive, or "(missing)".
std::string readData(ERegistryRoot root, const std::string& subKey, const std::string& name, uint32_t* type = nullptr)
{
    RegistryKey key = nullptr;
    if (regOpenKey(root == rtCurrentUser ? keyCurrentUser : keyLocalMachine, subKey, false, key) != rrOK)
        return "(missing)";
    std::string data(4096, '\0');
    uint32_t size = static_cast<uint32_t>(data.size());
    const ERegistryResult result = regQueryValue(key, name, type, data.data(), &size);
    regCloseKey(key);
    if (result != rrOK)
        return "(missing)";
    data.resize(size);
    return data;
}

ERegistryResult setData(const std::string& subKey, const std::string& name, uint32_t type, const std::string& data)
{
    RegistryKey key = nullptr;
    ERegistryResult result = regCreateKey(keyCurrentUser, subKey, key);
    if (result != rrOK)
        return result;
    result = regSetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size()));
    const ERegistryResult closed = regCloseKey(key);
    return result == rrOK ? closed : result;
}

uint32_t subKeyCount(RegistryKey parent, const std::string& subKey)
{
    RegistryKey key = nullptr;
    if (regOpenKey(parent, subKey, false, key) != rrOK)
        return 0;
    uint32_t count = 0;
    char name[512];
    uint32_t size = sizeof name;
    while (regEnumKey(key, count, name, size) == rrOK)
        size = sizeof name, ++count;
    regCloseKey(key);
    return count;
}

// Child roles: each checks what it may do and returns the first step that
// went otherwise (0 when all went as expected).
const TestSupport::ChildRole openForReading("open-user-key-for-reading", [](const std::vector<std::string>& args) {
    RegistryKey key = nullptr;
    return static_cast<int>(regOpenKey(keyCurrentUser, args.at(0), false, key));
});

const TestSupport::ChildRole machineReader("read-machine-hive", [](const std::vector<std::string>&) {
    RegistryKey key = nullptr;
    if (regOpenKey(keyLocalMachine, "Software\\Maker", false, key) != rrOK)
        return 1;
    char data[16];
    uint32_t size = sizeof data;
    if (regQueryValue(key, "Edition", nullptr, data, &size) != rrOK || std::string(data) != "full")
        return 2;
    if (regCloseKey(key) != rrOK)
        return 3;
    if (regOpenKey(keyLocalMachine, "Software\\Maker", true, key) != rrAccessDenied)
        return 4;
    if (regCreateKey(keyLocalMachine, "Software\\Other", key) != rrAccessDenied)
        return 5;
    return 0;
});

const std::string damagedHive = "<Registry><Key Name=\"Software\"><Key Name=\"A\"></Registry>";

// A process that finds the damaged hive and cannot set it aside: it reads the
// hive as empty and may not write, so the damaged file is not replaced.
// Returns the first step that went otherwise, 0 when all went as expected.
int useUnmovableDamagedHive()
{
    TestSupport::ScopedLogCapture log;
    RegistryKey key = nullptr;
    if (regOpenKey(keyCurrentUser, "Software", false, key) != rrNotFound)
        return 1;
    // A writer that were let through would replace the damaged file.
    if (setData("Software\\New", "v", regDWORD, std::string(4, '\0')) != rrAccessDenied)
        return 2;
    if (regOpenKey(keyCurrentUser, "", true, key) != rrAccessDenied)
        return 3;
    // Each load finds the damage again and says so.
    for (const auto& line : log.lines())
        if (line.level != Log::levError || line.message.find("cannot be renamed aside") == std::string::npos ||
            line.message.find("not writing it") == std::string::npos)
            return 4;
    return log.lines().empty() ? 5 : 0;
}

// A process that can read the hive but not take its lock (the lock file is
// another user's): it reads, writes nothing, and leaves the folder as it is.
// Returns the first step that went otherwise, 0 when all went as expected.
int readWithoutTheLock(const std::vector<std::string>& args)
{
    const bool damaged = args.at(0) == "damaged";
    TestSupport::ScopedLogCapture log;
    if (readData(rtCurrentUser, "Software\\A", "v") != (damaged ? "(missing)" : "kept"))
        return 1;
    RegistryKey key = nullptr;
    if (regCreateKey(keyCurrentUser, "Software\\New", key) != rrAccessDenied)
        return 2;
    if (regOpenKey(keyCurrentUser, "Software", true, key) != rrAccessDenied)
        return 3;
    if (damaged && !log.contains("leaving the file as it is"))
        return 4;
    return 0;
}

const TestSupport::ChildRole unmovableDamagedHive("use-unmovable-damaged-hive",
                                                  [](const std::vector<std::string>&) { return useUnmovableDamagedHive(); });
const TestSupport::ChildRole lockedOutReader("read-without-the-lock", readWithoutTheLock);

} // namespace

TEST(RegistryHive, StringDataComesBackExactly)
{
    TempRegistry registry;
    struct Case
    {
        const char* name;
        uint32_t type;
        std::string data;
    };
    const std::string z(1, '\0');
    const Case cases[] = {
        {"blanks", regSZ, "  both ends  " + z},
        {"controls", regSZ, "tab\tcr\rlf\n" + z},
        {"quotes", regSZ, "\"double\" 'single'" + z},
        {"markup", regSZ, "<&> ]]> &#x41; &amp;" + z},
        {"accent", regSZ, "caf\xC3\xA9" + z},
        {"latin1", regSZ, "caf\xE9" + z},
        {"inner zeros", regSZ, "a" + z + "b" + z},
        {"no final zero", regSZ, "unterminated"},
        {"empty", regSZ, ""},
        {"only a zero", regSZ, z},
        {"expand", regExpandSZ, "%HOME%/x" + z},
        {"expand unterminated", regExpandSZ, "%HOME%"},
        {"dword", regDWORD, std::string("\x05\x00\x00\x80", 4)},
        {"float 2.75", regBinary, std::string("\x00\x00\x30\x40", 4)},
        {"digits above 9", regBinary, std::string("\x0A\xBC\xDE\xF9", 4)},
        {"multi", regMultiSZ, "a" + z + "b" + z + z},
        {"name\x01with control", regSZ, "x" + z},
        {"\xFF\xFEnot utf-8", regSZ, "y" + z},
    };
    for (const Case& c : cases)
        ASSERT_EQ(setData("Software\\Data", c.name, c.type, c.data), rrOK) << c.name;
    const std::string first = content(registry.hive());

    for (const Case& c : cases)
    {
        uint32_t type = 0;
        EXPECT_EQ(readData(rtCurrentUser, "Software\\Data", c.name, &type), c.data) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    // Readable strings stay readable in the file.
    EXPECT_NE(first.find("Text=\"caf\xC3\xA9\" Terminated=\"1\""), std::string::npos);
    EXPECT_NE(first.find("Text=\"unterminated\" Terminated=\"0\""), std::string::npos);
    // Other data and names are written in upper-case hex, the form the
    // reader's quick path for long values takes: read from the file's text,
    // since a save compared with the save before it agrees in either case.
    EXPECT_NE(first.find("Name=\"digits above 9\" Type=\"3\" Hex=\"0ABCDEF9\""), std::string::npos) << first;
    EXPECT_NE(first.find("NameHex=\"FFFE6E6F74207574662D38\""), std::string::npos) << first;

    // Writing the same tree again gives the same bytes.
    for (const Case& c : cases)
        ASSERT_EQ(setData("Software\\Data", c.name, c.type, c.data), rrOK) << c.name;
    EXPECT_EQ(content(registry.hive()), first);
}

TEST(RegistryHive, DamagedHivesAreKeptAsideAndStartEmpty)
{
    std::string deep = "<Registry>";
    for (int i = 0; i < 1001; ++i)
        deep += "<Key Name=\"k\">";
    for (int i = 0; i < 1001; ++i)
        deep += "</Key>";
    deep += "</Registry>";
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"not well-formed", "<Registry><Key Name=\"a\"></Registry>"},
        {"empty file", ""},
        {"another document element", "<Config Type=\"Group\" />"},
        {"a second document element", "<Registry /><Registry />"},
        {"a key without a name", "<Registry><Key /></Registry>"},
        {"a key with an empty name", "<Registry><Key Name=\"\" /></Registry>"},
        {"a value with a bad type", "<Registry><Value Name=\"v\" Type=\"x\" Hex=\"\" /></Registry>"},
        {"a value without data", "<Registry><Value Name=\"v\" Type=\"4\" /></Registry>"},
        {"odd hex digits", "<Registry><Value Name=\"v\" Type=\"4\" Hex=\"ABC\" /></Registry>"},
        {"non-hex digits", "<Registry><Value Name=\"v\" Type=\"4\" Hex=\"GG\" /></Registry>"},
        {"text on a binary", "<Registry><Value Name=\"v\" Type=\"3\" Text=\"x\" Terminated=\"1\" /></Registry>"},
        {"two keys equal ignoring case", "<Registry><Key Name=\"a\" /><Key Name=\"A\" /></Registry>"},
        {"two values equal ignoring case",
         "<Registry><Value Name=\"v\" Type=\"4\" Hex=\"\" /><Value Name=\"V\" Type=\"4\" Hex=\"\" /></Registry>"},
        {"a zero byte", std::string("<Registry>\0</Registry>", 22)},
        {"nesting too deep", deep},
        // TinyXML reads these as other names or data than the file holds.
        {"an undefined entity in a name",
         "<Registry><Key Name=\"Software\"><Value Name=\"&undefined;\" Type=\"4\" Hex=\"01000000\" /></Key></Registry>"},
        {"a bare ampersand in string data",
         "<Registry><Key Name=\"Software\"><Value Name=\"v\" Type=\"1\" Text=\"a & b\" Terminated=\"1\" />"
         "</Key></Registry>"},
        {"a reference to the zero character",
         "<Registry><Key Name=\"Software\"><Value Name=\"v\" Type=\"1\" Text=\"a&#0;b\" Terminated=\"1\" />"
         "</Key></Registry>"},
        {"a control character in a value name",
         "<Registry><Key Name=\"Software\"><Value Name=\"a&#1;b\" Type=\"4\" Hex=\"01000000\" /></Key></Registry>"},
        {"a control character in a key name", "<Registry><Key Name=\"Software&#x1F;\" /></Registry>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempRegistry registry;
        const std::string hive = registry.hive();
        writeFile(hive, c.text);
        TestSupport::ScopedLogCapture log;
        RegistryKey key = nullptr;
        EXPECT_EQ(regOpenKey(keyCurrentUser, "Software", false, key), rrNotFound);

        const std::string aside = hive + ".damaged.1";
        EXPECT_EQ(content(aside), c.text);
        EXPECT_FALSE(std::filesystem::exists(hive));
        int errorLines = 0;
        for (const auto& line : log.lines())
            if (line.level == Log::levError && line.message.find(hive + " ") != std::string::npos &&
                line.message.find(aside) != std::string::npos)
                ++errorLines;
        EXPECT_EQ(errorLines, 1);

        // Starting empty: a new key is the only one there.
        ASSERT_EQ(setData("Software\\New", "v", regDWORD, std::string(4, '\0')), rrOK);
        EXPECT_EQ(subKeyCount(keyCurrentUser, "Software"), 1u);
        EXPECT_EQ(content(aside), c.text);
    }
}

TEST(RegistryHive, InstructionsAreSkippedAndReferencesReadAsXMLMeansThem)
{
    TempRegistry registry;
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<?xml-stylesheet type=\"text/xsl\" href=\"hive.xsl\"?>\n"
                             "<Registry>\n"
                             "    <?xml-stylesheet href=\"keys.xsl\"?>\n"
                             "    <Key Name=\"Software\">\n"
                             "        <?editor note > kept out?>\n"
                             "        <Value Name=\"a&amp;b&#65;&#x42;&lt;&gt;&quot;&apos;\" Type=\"1\""
                             " Text=\"caf&#233;&#x20AC;&#9;\" Terminated=\"1\" />\n"
                             "        <!-- a comment -->\n"
                             "        <?pi?>\n"
                             "    </Key>\n"
                             "</Registry>\n"
                             "<?trailing?>\n";
    writeFile(registry.hive(), text);
    TestSupport::ScopedLogCapture log;
    EXPECT_EQ(readData(rtCurrentUser, "Software", "a&bAB<>\"'"), std::string("caf\xC3\xA9\xE2\x82\xAC\t\0", 10));
    EXPECT_EQ(subKeyCount(keyCurrentUser, ""), 1u);
    EXPECT_EQ(content(registry.hive()), text);
    EXPECT_FALSE(std::filesystem::exists(registry.hive() + ".damaged.1"));
    for (const auto& line : log.lines())
        EXPECT_LT(line.level, Log::levWarning) << line.message;

    // The next save keeps every value.
    ASSERT_EQ(setData("Software", "w", regDWORD, std::string(4, '\0')), rrOK);
    EXPECT_EQ(readData(rtCurrentUser, "Software", "a&bAB<>\"'"), std::string("caf\xC3\xA9\xE2\x82\xAC\t\0", 10));
    EXPECT_EQ(readData(rtCurrentUser, "Software", "w"), std::string(4, '\0'));
}

TEST(RegistryHive, ASecondDamageKeepsTheFirstAsideCopy)
{
    TempRegistry registry;
    const std::string hive = registry.hive();
    writeFile(hive, "first damage");
    RegistryKey key = nullptr;
    EXPECT_EQ(regOpenKey(keyCurrentUser, "Software", false, key), rrNotFound);
    writeFile(hive, "second damage");
    EXPECT_EQ(regOpenKey(keyCurrentUser, "Software", false, key), rrNotFound);
    EXPECT_EQ(content(hive + ".damaged.1"), "first damage");
    EXPECT_EQ(content(hive + ".damaged.2"), "second damage");
}

TEST(RegistryHive, ADamagedHiveThatCannotBeSetAsideIsReadButNeverWritten)
{
    // Every aside name taken: renaming fails where writing would succeed.
    {
        TempRegistry registry;
        const std::string hive = registry.hive();
        writeFile(hive, damagedHive);
        for (int number = 1; number <= 10000; ++number)
            writeFile(hive + ".damaged." + std::to_string(number), "");
        EXPECT_EQ(useUnmovableDamagedHive(), 0);
        EXPECT_EQ(content(hive), damagedHive);
        EXPECT_EQ(content(hive + ".damaged.1"), "");
    }

    // A folder the process may not change (root could: a child runs as nobody).
    if (const auto reason = TestSupport::cannotRunAsUser(nobody))
        GTEST_SKIP() << *reason;
    TempRegistry registry;
    const std::string hive = registry.hive();
    writeFile(hive, damagedHive, 0644);
    writeFile(hive + ".lock", "", 0666); // the lock is there for everyone
    ASSERT_EQ(::chmod(registry.folder().c_str(), 0755), 0);
    const auto entries = folderEntries(registry.folder());
    TestSupport::ChildOptions options;
    options.asUser = nobody;
    EXPECT_EQ(TestSupport::runChild("use-unmovable-damaged-hive", options), 0);
    EXPECT_EQ(content(hive), damagedHive);
    EXPECT_EQ(folderEntries(registry.folder()), entries);
}

TEST(RegistryHive, AReaderWithoutTheLockChangesNothing)
{
    if (const auto reason = TestSupport::cannotRunAsUser(nobody))
        GTEST_SKIP() << *reason;
    for (const bool damaged : {false, true})
    {
        SCOPED_TRACE(damaged ? "damaged hive" : "sound hive");
        TempRegistry registry;
        const std::string hive = registry.hive();
        ASSERT_EQ(setData("Software\\A", "v", regSZ, "kept"), rrOK);
        if (damaged)
            writeFile(hive, damagedHive);
        ASSERT_EQ(::chmod(hive.c_str(), 0644), 0);
        // The folder lets the reader rename and delete: only the code keeps it from that.
        ASSERT_EQ(::chmod(registry.folder().c_str(), 0777), 0);
        ASSERT_EQ(::chmod((hive + ".lock").c_str(), 0600), 0);
        const std::string leftover = registry.folder() + "/.HKEY_CURRENT_USER.xml.tmp-1234-99";
        writeFile(leftover, "<Registry><Key Name=", 0644);
        const std::string before = content(hive);
        const auto entries = folderEntries(registry.folder());

        TestSupport::ChildOptions options;
        options.asUser = nobody;
        options.args = {damaged ? "damaged" : "sound"};
        EXPECT_EQ(TestSupport::runChild("read-without-the-lock", options), 0);
        EXPECT_EQ(content(hive), before);
        EXPECT_EQ(folderEntries(registry.folder()), entries);
    }
}

TEST(RegistryHive, CrashedWritersLeftoversAreIgnoredThenRemoved)
{
    TempRegistry registry;
    ASSERT_EQ(setData("Software\\A", "v", regSZ, "kept"), rrOK);
    const std::string leftover = registry.folder() + "/.HKEY_CURRENT_USER.xml.tmp-1234-99";
    writeFile(leftover, "<Registry><Key Name=");
    EXPECT_EQ(readData(rtCurrentUser, "Software\\A", "v"), "kept");
    ASSERT_EQ(setData("Software\\A", "w", regSZ, "new"), rrOK);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(folderEntries(registry.folder()),
              (std::vector<std::string>{"HKEY_CURRENT_USER.xml", "HKEY_CURRENT_USER.xml.lock"}));
}

TEST(RegistryHive, AnUnreadableHiveIsNotDamaged)
{
    if (const auto reason = TestSupport::cannotRunAsUser(nobody))
        GTEST_SKIP() << *reason;
    TempRegistry registry;
    ASSERT_EQ(::chmod(registry.folder().c_str(), 0777), 0);
    ASSERT_EQ(setData("Software\\A", "v", regSZ, "secret"), rrOK);
    ASSERT_EQ(::unlink((registry.hive() + ".lock").c_str()), 0);
    const std::string before = content(registry.hive());

    TestSupport::ChildOptions options;
    options.asUser = nobody;
    options.args = {"Software\\A"};
    EXPECT_EQ(TestSupport::runChild("open-user-key-for-reading", options), rrAccessDenied);
    EXPECT_EQ(content(registry.hive()), before);
    EXPECT_FALSE(std::filesystem::exists(registry.hive() + ".damaged.1"));
}

TEST(RegistryHive, TheMachineHiveIsReadOnlyForAUser)
{
    if (const auto reason = TestSupport::cannotRunAsUser(nobody))
        GTEST_SKIP() << *reason;
    TempRegistry registry;
    ASSERT_EQ(::chmod(registry.folder().c_str(), 0755), 0);
    writeFile(registry.hive(rtLocalMachine),
              "<Registry><Key Name=\"Software\"><Key Name=\"Maker\">"
              "<Value Name=\"Edition\" Type=\"1\" Text=\"full\" Terminated=\"1\" />"
              "</Key></Key></Registry>",
              0644);
    const auto entries = folderEntries(registry.folder());

    // Root holds the lock meanwhile: a reader without it is not held up.
    RegistryKey held = nullptr;
    ASSERT_EQ(regOpenKey(keyLocalMachine, "Software", false, held), rrOK);
    TestSupport::ChildOptions options;
    options.asUser = nobody;
    EXPECT_EQ(TestSupport::runChild("read-machine-hive", options), 0);
    EXPECT_EQ(regCloseKey(held), rrOK);
    std::vector<std::string> expected = entries;
    expected.push_back("HKEY_LOCAL_MACHINE.xml.lock"); // root's own open made it
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(registry.folder()), expected);
}

TEST(RegistryHive, RootActingForAUserHandsTheHiveOverOnlyInThatUsersHome)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to another user";
    ScopedEnvironment noMove("KIVAPX_REGISTRY_DIR", std::nullopt);
    ScopedEnvironment noXdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironment noPkexec("PKEXEC_UID", std::nullopt);
    ScopedEnvironment sudoUser("SUDO_UID", std::to_string(nobody));

    // HOME as sudo -E leaves it (the user's own folder), then as plain sudo
    // sets it (root's folder): only the first hands anything over.
    for (const bool usersHome : {true, false})
    {
        TempDir home;
        const uid_t homeOwner = usersHome ? nobody : 0;
        ASSERT_EQ(::chown(home.path().c_str(), homeOwner, static_cast<gid_t>(-1)), 0);
        ScopedEnvironment homeVariable("HOME", home.path());
        ASSERT_EQ(setData("Software\\A\\B", "v", regSZ, "x"), rrOK);

        const std::string config = home.path() + "/.config";
        for (const std::string& path : {config, config + "/kivapx", config + "/kivapx/registry",
                                        config + "/kivapx/registry/HKEY_CURRENT_USER.xml",
                                        config + "/kivapx/registry/HKEY_CURRENT_USER.xml.lock"})
        {
            struct stat info{};
            ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
            EXPECT_EQ(info.st_uid, usersHome ? nobody : 0u) << path;
        }
        struct stat info{};
        ASSERT_EQ(::stat(home.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, homeOwner); // what was there before stays as it was
    }
}

TEST(RegistryHive, RootWritesTheMachineHiveForAllToRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write the machine hive";
    TempRegistry registry;
    RegistryKey key = nullptr;
    ASSERT_EQ(regCreateKey(keyLocalMachine, "Software\\Maker", key), rrOK);
    ASSERT_EQ(regSetValue(key, "Edition", regSZ, "full", 5), rrOK);
    ASSERT_EQ(regCloseKey(key), rrOK);
    EXPECT_EQ(readData(rtLocalMachine, "Software\\Maker", "Edition"), std::string("full", 5));
    for (const std::string& path : {registry.hive(rtLocalMachine), registry.hive(rtLocalMachine) + ".lock"})
    {
        struct stat info{};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 07777, 0644u) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(registry.hive(rtCurrentUser)));
}

namespace
{

// Reads and writes the user's hive, which is no regular file; exits 0 when
// the hive read as empty, a write was refused and one warning named the
// path with the words in args[0].
const TestSupport::ChildRole oddHive("settings-on-odd-hive", [](const std::vector<std::string>& args) {
    TestSupport::ScopedLogCapture log;
    RegistryKey key = nullptr;
    if (regOpenKey(keyCurrentUser, "Software", false, key) != rrNotFound)
        return 1;
    if (setData("Software\\New", "v", regDWORD, std::string(4, '\0')) != rrAccessDenied)
        return 2;
    int warnings = 0;
    for (const auto& line : log.lines())
        if (line.level == Log::levWarning && line.message.find(args.at(0)) != std::string::npos)
            ++warnings;
    return warnings >= 1 ? 0 : 3;
});

// Opens the user's hive; exits 0 when it read as empty.
const TestSupport::ChildRole oversizedHive("settings-on-oversized-hive", [](const std::vector<std::string>&) {
    RegistryKey key = nullptr;
    return regOpenKey(keyCurrentUser, "Software", false, key) == rrNotFound ? 0 : 1;
});

} // namespace

// Past the size limit a hive is not read at all, only set aside whole: the
// child may hold no more than four limits in memory, and the larger hive is
// sixteen (sparse, so it costs no disk).
TEST(RegistryHive, AHivePastTheSizeLimitIsSetAsideUnread)
{
    for (const uint64_t size : {Files::maxHiveBytes + 1, 16 * Files::maxHiveBytes})
    {
        SCOPED_TRACE(size);
        TempRegistry registry;
        const std::string hive = registry.hive();
        writeFile(hive, "");
        ASSERT_EQ(::truncate(hive.c_str(), static_cast<off_t>(size)), 0);
        const TestSupport::BoundedOutcome outcome = TestSupport::runChildBounded(
            "settings-on-oversized-hive", {}, std::chrono::seconds(60), 4 * Files::maxHiveBytes);
        EXPECT_FALSE(outcome.overTime);
        EXPECT_FALSE(outcome.overMemory) << outcome.peakResidentBytes;
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_FALSE(std::filesystem::exists(hive));
        std::error_code error;
        EXPECT_EQ(std::filesystem::file_size(hive + ".damaged.1", error), size) << "set aside whole";
    }
}

// A FIFO, a link to /dev/zero or a folder where the hive belongs: the
// settings start empty at once, with a warning that names the path and what
// it is, and nothing is renamed, read into memory or written over it. Each
// runs in a child that a hang or an endless read cannot outlive.
TEST(RegistryHive, AHiveThatIsNoRegularFileIsLeftAloneAndNeverWritten)
{
    const struct
    {
        const char* name;
        const char* words;
    } cases[] = {
        {"fifo", "is a FIFO, not a regular file"},
        {"zero", "is a symbolic link to a character device, not a regular file"},
        {"link", "is a symbolic link, not a regular file"},
        {"folder", "is a folder, not a regular file"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        TempRegistry registry;
        const std::string hive = registry.hive();
        const std::string name = each.name;
        if (name == "fifo")
            ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0);
        else if (name == "zero")
            ASSERT_EQ(::symlink("/dev/zero", hive.c_str()), 0);
        else if (name == "link")
        {
            // To a hive that reads well: the link is still not the hive's file.
            std::ofstream(registry.folder() + "/elsewhere.xml") << "<Registry/>";
            ASSERT_EQ(::symlink("elsewhere.xml", hive.c_str()), 0);
        }
        else
            ASSERT_EQ(::mkdir(hive.c_str(), 0700), 0);
        struct stat before{};
        ASSERT_EQ(::lstat(hive.c_str(), &before), 0);

        TestSupport::ChildOptions options;
        options.args = {hive + " " + each.words};
        const TestSupport::BoundedOutcome outcome = TestSupport::runChildBounded("settings-on-odd-hive", options);
        EXPECT_FALSE(outcome.overTime);
        EXPECT_FALSE(outcome.overMemory) << outcome.peakResidentBytes;
        EXPECT_EQ(outcome.exitCode, 0);

        struct stat after{};
        ASSERT_EQ(::lstat(hive.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        std::vector<std::string> entries{"HKEY_CURRENT_USER.xml", "HKEY_CURRENT_USER.xml.lock"};
        if (name == "link")
            entries.push_back("elsewhere.xml");
        EXPECT_EQ(folderEntries(registry.folder()), entries);
    }
}

// The hive's path turned into something else while a handle holds it: the
// save fails, says what is there now, and leaves it as it is.
TEST(RegistryHive, AHivePathThatBecameNoRegularFileFailsTheSaveAndSaysWhatItIs)
{
    const struct
    {
        const char* name;
        const char* words;
    } cases[] = {
        {"fifo", "is a FIFO, not a regular file"},
        {"folder", "is a folder, not a regular file"},
        {"link", "is a symbolic link, not a regular file"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        TempRegistry registry;
        const std::string hive = registry.hive();
        ASSERT_EQ(setData("Software\\Kept", "v", regDWORD, std::string(4, '\1')), rrOK);
        RegistryKey key = nullptr;
        ASSERT_EQ(regCreateKey(keyCurrentUser, "Software\\Kept", key), rrOK);
        const std::string name = each.name;
        ASSERT_EQ(::unlink(hive.c_str()), 0);
        if (name == "fifo")
            ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0);
        else if (name == "folder")
            ASSERT_EQ(::mkdir(hive.c_str(), 0700), 0);
        else
        {
            std::ofstream(registry.folder() + "/elsewhere.xml") << "<Registry/>";
            ASSERT_EQ(::symlink("elsewhere.xml", hive.c_str()), 0);
        }
        struct stat before{};
        ASSERT_EQ(::lstat(hive.c_str(), &before), 0);
        const uint32_t value = 2;
        EXPECT_EQ(regSetValue(key, "v", regDWORD, &value, sizeof value), rrOK);
        EXPECT_NE(regCloseKey(key), rrOK) << "a save that wrote nothing said it saved";
        EXPECT_NE(lastRegistryProblem().find(hive + " " + each.words), std::string::npos) << lastRegistryProblem();
        struct stat after{};
        ASSERT_EQ(::lstat(hive.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (name == "folder")
            ::rmdir(hive.c_str());
    }
}
