/*
 * Runs StoreWindowsRegistry against a TempRegistry, whose hive is a file the tests can read and
 * damage. Most tests put raw bytes under one key with setRaw, let the store turn them into a
 * ConfigNode tree or write a tree back, and check the outcome through rawValue, keyExists or the
 * hive text rather than through the store alone. The TempRegistry has to be constructed before the
 * first registry call of a test. Refused operations are checked twice: by the returned false or
 * null, and by what the registry holds afterwards.
 */
#include "config/StoreWindowsRegistry.h"

#include "core/FileContent.h"
#include "core/ObjectDescriber.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/TempRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Configuration;
using namespace Platform;
using TestSupport::TempRegistry;

namespace
{

// The same key in two spellings: the store wants the root in its path, while the raw helpers open
// below keyCurrentUser and take the rest. Change both together, or the helpers look at a different
// key than the store.
const std::string storePath = "HKCU\\Software\\Maker\\KIVAPX";
const std::string keyPath = "Software\\Maker\\KIVAPX";

// Writes the bytes exactly as given, so callers add a string's closing zero themselves and can
// also write malformed sizes. A failing ASSERT returns from this helper, not from the test that
// called it.
void setRaw(const std::string& subKey, const std::string& name, uint32_t type, const std::string& data)
{
    RegistryKey key = nullptr;
    ASSERT_EQ(regCreateKey(keyCurrentUser, subKey, key), rrOK);
    ASSERT_EQ(regSetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())), rrOK);
    ASSERT_EQ(regCloseKey(key), rrOK);
}

// The raw type and data of a value, or "(missing)".
std::string rawValue(const std::string& subKey, const std::string& name, uint32_t* type = nullptr)
{
    // A key that cannot be opened, a value that is not there and a failing query give the same
    // "(missing)". When the key does not open, type is left as it was, so a type check is
    // meaningful just beside a check of the data.
    RegistryKey key = nullptr;
    if (regOpenKey(keyCurrentUser, subKey, false, key) != rrOK)
        return "(missing)";
    char data[256];
    // Goes in as the room in the buffer and comes back as the length of the data, which keeps zero
    // bytes inside the returned string.
    uint32_t size = sizeof data;
    const ERegistryResult result = regQueryValue(key, name, type, data, &size);
    regCloseKey(key);
    return result == rrOK ? std::string(data, size) : "(missing)";
}

bool keyExists(const std::string& subKey)
{
    RegistryKey key = nullptr;
    if (regOpenKey(keyCurrentUser, subKey, false, key) != rrOK)
        return false;
    regCloseKey(key);
    return true;
}

// Comparing this text before and after a call shows that the call changed nothing in the hive, not
// merely in one value.
std::string hiveText(const TempRegistry& registry)
{
    std::string text;
    Files::readFileContent(registry.hive(), text);
    return text;
}

// Uses a new store for the load, so the result comes from the registry and not from a store the
// test has used before. The caller owns the tree; null means the load failed.
std::unique_ptr<ConfigNode> load(const std::string& path = storePath)
{
    StoreWindowsRegistry store(path);
    return std::unique_ptr<ConfigNode>(store.load());
}

} // namespace

// Short and long root names and both separators come out in one form: the long root name and
// backslashes. The root is matched with case, so "hkcu" is refused, and an unusable path leaves
// root and sub key empty.
TEST(StoreWindowsRegistry, PathParsing)
{
    struct Case
    {
        const char* path;
        bool usable;
        const char* root;
        const char* subKey;
    };
    const Case cases[] = {
        {"HKCU\\Software\\A\\B", true, "HKEY_CURRENT_USER", "Software\\A\\B"},
        {"HKEY_CURRENT_USER/Software/A/B", true, "HKEY_CURRENT_USER", "Software\\A\\B"},
        {"HKLM\\Software/A", true, "HKEY_LOCAL_MACHINE", "Software\\A"},
        {"HKEY_LOCAL_MACHINE/x", true, "HKEY_LOCAL_MACHINE", "x"},
        {"HKCU\\", true, "HKEY_CURRENT_USER", ""},
        {"hkcu\\Software\\A\\B", false, "", ""},
        {"HKEY_USERS\\Software\\A\\B", false, "", ""},
        {"Software", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases)
    {
        StoreWindowsRegistry store(c.path);
        EXPECT_EQ(store.usable(), c.usable) << c.path;
        EXPECT_EQ(store.rootKeyName(), c.root) << c.path;
        EXPECT_EQ(store.subKey(), c.subKey) << c.path;
    }
    std::ostringstream text;
    ObjectDescriber describer(text);
    Log::describe(StoreWindowsRegistry("HKCU/Software/A/B"), describer);
    EXPECT_NE(text.str().find("RootKeyName=HKEY_CURRENT_USER"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("SubKey="), std::string::npos) << text.str();

    // An unusable store refuses each operation by its return value, even with a registry and a
    // valid tree at hand.
    TempRegistry registry;
    ConfigNode tree;
    StoreWindowsRegistry unusable("hkcu\\Software\\A\\B");
    EXPECT_FALSE(unusable.create());
    EXPECT_EQ(unusable.load(), nullptr);
    EXPECT_FALSE(unusable.save(&tree));
}

// Counts the keys below the root: none, "Software" and "Software\A" are refused, "Software\A\B"
// has three and is accepted. As save rewrites the key it is given, this keeps a short path from
// replacing a key shared by others.
TEST(StoreWindowsRegistry, SaveNeedsThreeLevels)
{
    TempRegistry registry;
    ConfigNode tree;
    tree.getOrCreateValue("V")->setInt(1);
    EXPECT_FALSE(StoreWindowsRegistry("HKCU\\").save(&tree));
    EXPECT_FALSE(StoreWindowsRegistry("HKCU\\Software").save(&tree));
    EXPECT_FALSE(StoreWindowsRegistry("HKCU\\Software\\A").save(&tree));
    // Has to come before the save that works, since that one creates "Software" on its way down.
    // Here it shows that the refused saves left no parent key behind.
    EXPECT_FALSE(keyExists("Software"));
    EXPECT_TRUE(StoreWindowsRegistry("HKCU\\Software\\A\\B").save(&tree));
    EXPECT_TRUE(keyExists("Software\\A\\B"));
}

TEST(StoreWindowsRegistry, CreateOnlyAMissingKey)
{
    TempRegistry registry;
    StoreWindowsRegistry store(storePath);
    EXPECT_TRUE(store.create());
    EXPECT_TRUE(keyExists(keyPath));
    // Gives the existing key some content, so that a second create that emptied it would show in
    // the hive text.
    setRaw(keyPath, "V", regDWORD, std::string(4, '\1'));
    const std::string before = hiveText(registry);
    EXPECT_FALSE(store.create());
    EXPECT_EQ(hiveText(registry), before);
    // A missing key loads as null, which differs from the empty tree of a key that exists without
    // content.
    EXPECT_EQ(load(storePath + "\\Missing"), nullptr);
}

TEST(StoreWindowsRegistry, LoadSortsNamesByBytes)
{
    TempRegistry registry;
    // The length is passed because the data holds zero bytes, at which a plain literal would end.
    // Numbers are little-endian: 05 00 00 00 is 5, and 20 03 00 00 below is 0x320, or 800.
    setRaw(keyPath, "Zeta", regDWORD, std::string("\x05\x00\x00\x00", 4));
    setRaw(keyPath, "Alpha", regSZ, std::string("x\0", 2));
    setRaw(keyPath + "\\Windows", "Width", regDWORD, std::string("\x20\x03\x00\x00", 4));
    // No bytes at all, not even a closing zero: it still has to load as a String that is empty.
    setRaw(keyPath + "\\Apps", "Empty", regSZ, "");
    // Read as 0x40300000, the float 2.75.
    setRaw(keyPath, "Ratio", regBinary, std::string("\x00\x00\x30\x40", 4));
    // These are the upper two bytes of 1.0f, 0x3F800000. The load fills up at the end, not in
    // front, so the result is not 1.0.
    setRaw(keyPath, "Half", regBinary, std::string("\x80\x3F", 2));

    std::unique_ptr<ConfigNode> tree = load();
    ASSERT_TRUE(tree);
    std::vector<std::string> values;
    for (const auto& value : tree->values())
        values.push_back(value->name());
    EXPECT_EQ(values, (std::vector<std::string>{"Alpha", "Half", "Ratio", "Zeta"}));
    ASSERT_EQ(tree->children().size(), 2u);
    EXPECT_EQ(tree->children()[0]->name(), "Apps");
    EXPECT_EQ(tree->children()[1]->name(), "Windows");
    EXPECT_EQ(tree->findValue("Alpha")->getString(), "x");
    EXPECT_EQ(tree->findValue("Zeta")->getInt(), 5);
    EXPECT_EQ(tree->findValue("Ratio")->getFloat(), 2.75f);
    // Two bytes and two zero bytes: 0x00003F80 is a tiny denormal.
    const float half = tree->findValue("Half")->getFloat();
    uint32_t bits = 0;
    std::memcpy(&bits, &half, 4);
    EXPECT_EQ(bits, 0x00003F80u);
    EXPECT_EQ(tree->findValue("Windows/Width")->getInt(), 800);
    EXPECT_EQ(tree->findValue("Apps/Empty")->type(), ConfigValueType::String);
    EXPECT_EQ(tree->findValue("Apps/Empty")->getString(), "");
}

// One value the store cannot represent makes the load return null, although the valid "Fine"
// stands beside it and however deep the bad one lies. A partly loaded tree would be dangerous,
// because saving it would delete what was left out.
TEST(StoreWindowsRegistry, AnyOtherValueFailsTheWholeLoad)
{
    struct Case
    {
        const char* what;
        std::string subKey;
        uint32_t type;
        std::string data;
    };
    const Case cases[] = {
        {"an 8-byte binary", keyPath, regBinary, std::string(8, '\0')},
        {"a multi-string in a sub key", keyPath + "\\Deep\\Deeper", regMultiSZ, std::string("a\0\0", 3)},
        {"an expandable string", keyPath + "\\Deep", regExpandSZ, std::string("%HOME%\0", 7)},
        {"a 3-byte DWORD", keyPath, regDWORD, std::string(3, '\0')},
        {"a value name longer than the buffer", keyPath, regSZ, std::string("x\0", 2)},
    };
    for (const Case& c : cases)
    {
        // A new registry for each case, so that the bad value of one case cannot be what fails the
        // next.
        TempRegistry registry;
        setRaw(keyPath, "Fine", regDWORD, std::string(4, '\0'));
        // The word "longer" in the description picks the 600-character name. Its type and data are
        // valid, so the name's length alone must fail the load; without that word the value would
        // be an ordinary string.
        setRaw(c.subKey, std::string(c.what).find("longer") != std::string::npos ? std::string(600, 'n') : "Bad",
               c.type, c.data);
        TestSupport::ScopedLogCapture log;
        EXPECT_EQ(load(), nullptr) << c.what;
        EXPECT_TRUE(log.contains("nothing loaded")) << c.what;
    }
}

TEST(StoreWindowsRegistry, NamesNestingTooDeeplyFailTheLoad)
{
    // Forty keys, each named by 250 "/"-separated parts: 10,000 levels.
    TempRegistry registry;
    // Ends as 1 + 249 = 250 parts. The tree splits names at "/", so 40 nested registry keys become
    // 10,000 nodes and the limit applies to the tree, not to the depth of the registry.
    std::string part = "a";
    for (int i = 1; i < 250; ++i)
        part += "/a";
    std::string subKey = keyPath;
    for (int i = 0; i < 40; ++i)
        subKey += "\\" + part;
    setRaw(subKey, "v", regDWORD, std::string(4, '\0'));
    TestSupport::ScopedLogCapture log;
    EXPECT_EQ(load(), nullptr);
    EXPECT_TRUE(log.contains("nest deeper than 1000"));
}

// After a save the key holds what the tree holds: a changed type replaces the old one, and values
// and sub keys gone from the tree are deleted.
TEST(StoreWindowsRegistry, SaveRewritesTheKey)
{
    TempRegistry registry;
    setRaw(keyPath, "Language", regDWORD, std::string(4, '\x07'));
    setRaw(keyPath, "Forgotten", regSZ, std::string("old\0", 4));
    setRaw(keyPath, "Unset", regSZ, std::string("old\0", 4));
    // Three keys deep, so that removing "Stale" has to delete a whole branch and not just an empty
    // key.
    setRaw(keyPath + "\\Stale\\Deeper\\Deepest", "x", regDWORD, std::string(4, '\0'));
    setRaw(keyPath + "\\Kept", "x", regDWORD, std::string(4, '\0'));

    std::unique_ptr<ConfigNode> tree = load();
    ASSERT_TRUE(tree);
    tree->getOrCreateValue("Language")->setString("de");
    ASSERT_TRUE(tree->removeValue("Forgotten"));
    tree->removeValue("Unset");
    tree->getOrCreateValue("Unset"); // present but never set
    ASSERT_TRUE(tree->removeNode("Stale"));
    tree->getOrCreateValue("Kept/Ratio")->setFloat(-1.5f);
    tree->getOrCreateValue("New/Child/Count")->setInt(-2);
    ASSERT_TRUE(StoreWindowsRegistry(storePath).save(tree.get()));

    uint32_t type = 0;
    EXPECT_EQ(rawValue(keyPath, "Language", &type), std::string("de\0", 3));
    EXPECT_EQ(type, regSZ);
    EXPECT_EQ(rawValue(keyPath, "Forgotten"), "(missing)");
    EXPECT_EQ(rawValue(keyPath, "Unset"), "(missing)");
    EXPECT_FALSE(keyExists(keyPath + "\\Stale"));
    // -1.5f is 0xBFC00000, stored lowest byte first; -2 below is 0xFFFFFFFE, stored the same way.
    EXPECT_EQ(rawValue(keyPath + "\\Kept", "Ratio", &type), std::string("\x00\x00\xC0\xBF", 4));
    EXPECT_EQ(type, regBinary);
    EXPECT_EQ(rawValue(keyPath + "\\New\\Child", "Count", &type), std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(type, regDWORD);

    std::unique_ptr<ConfigNode> again = load();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->findValue("Language")->getString(), "de");
    EXPECT_EQ(again->findValue("Kept/Ratio")->getFloat(), -1.5f);
}

// A null tree is refused and not treated as an empty one, which would clear the stored settings.
TEST(StoreWindowsRegistry, SavingNoTreeTouchesNothing)
{
    TempRegistry registry;
    setRaw(keyPath, "Language", regSZ, std::string("de\0", 3));
    const std::string before = hiveText(registry);
    EXPECT_FALSE(StoreWindowsRegistry(storePath).save(nullptr));
    EXPECT_EQ(hiveText(registry), before);
}

TEST(StoreWindowsRegistry, ADamagedHiveStartsEmpty)
{
    TempRegistry registry;
    // The hive is cut off inside an open element. It is closed again before the store runs, so
    // that the text has reached the file by then.
    FILE* file = std::fopen(registry.hive().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("<Registry><Key Name=\"Software\">", file);
    std::fclose(file);
    StoreWindowsRegistry store(storePath);
    // True because the unreadable hive counts as empty, which makes the key a missing one. The
    // damaged text must survive under the ".damaged.1" name.
    EXPECT_TRUE(store.create());
    std::unique_ptr<ConfigNode> tree(store.load());
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->children().empty() && tree->values().empty());
    std::string aside;
    Files::readFileContent(registry.hive() + ".damaged.1", aside);
    EXPECT_EQ(aside, "<Registry><Key Name=\"Software\">");
}

// A session that started without the stored settings puts over them only
// what it changed since its start: a value set at start (the language found)
// and left so does not overwrite the stored one, another process's values
// stay, the session's changes win, and the session then holds the result.
TEST(StoreWindowsRegistry, ChangesOfASessionGoOverWhatIsStored)
{
    TempRegistry registry;
    {
        auto stored = std::make_unique<ConfigNode>();
        stored->getOrCreateValue("Language")->setString("de");
        stored->getOrCreateValue("ShowLogicalDevices")->setInt(1);
        stored->getOrCreateValue("Windows/KIVMain/X")->setInt(10);
        stored->getOrCreateValue("Windows/KIVMain/Y")->setInt(20);
        ASSERT_TRUE(StoreWindowsRegistry(storePath).save(stored.get()));
    }
    // Holds just the language, so the other values set in the session count as changed since the
    // start.
    ConfigNode baseline;
    baseline.getOrCreateValue("Language")->setString("en");
    ConfigNode session;
    session.getOrCreateValue("Language")->setString("en");     // as it started
    session.getOrCreateValue("ShowLogicalDevices")->setInt(0); // changed
    session.getOrCreateValue("Windows/KIVMain/X")->setInt(30); // changed
    session.getOrCreateValue("DebugLog");                      // never set
    // Language is "en" in both trees, so the stored "de" stays; X was 10 and becomes 30; Y is
    // known to the store alone and keeps 20. The session is updated in place, which the loop below
    // checks.
    ASSERT_TRUE(StoreWindowsRegistry(storePath).saveChangesOver(session, baseline));

    // Integers are compared through getString, which gives their decimal digits, so one table
    // serves both types.
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {{"Language", "de"},
                 {"ShowLogicalDevices", "0"},
                 {"Windows/KIVMain/X", "30"},
                 {"Windows/KIVMain/Y", "20"}};
    std::unique_ptr<ConfigNode> saved = load();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->findValue("DebugLog"), nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        ASSERT_NE(saved->findValue(c.path), nullptr);
        EXPECT_EQ(saved->findValue(c.path)->getString(), c.expected);
        ASSERT_NE(session.findValue(c.path), nullptr) << "the session does not hold what was saved";
        EXPECT_EQ(session.findValue(c.path)->getString(), c.expected);
    }
}
