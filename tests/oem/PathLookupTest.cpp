/*
 * Checks how paths are resolved to groups and values, and what is thrown and logged when a piece
 * is missing. The fixture builds a small tree, lookUp runs one lookup on a group of it and turns
 * the result, the exception text and the captured log lines into an Outcome, and the tests compare
 * that with tables of expected results. The starting group is picked before lookUp begins its
 * capture, so the lines counted come from the lookup under test. A new kind of lookup needs an
 * ELookup entry, a case in lookUp and rows in the tables.
 */
#include "oem/Group.h"
#include "oem/OEMError.h"

#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

using OEM::Group;

// The unnamed root of the program's OEM data, cut down:
//   Settings (RegistryPath) / Translation (Language), Devices
//   UI / Config / MainWindow (MinWindowWidth)
//   "." / X,  "..x",  Fonts (which=1),  Fonts (which=2)
class OEMPathLookup : public ::testing::Test
{
protected:
    // googletest makes a new fixture object for each test, so a group that one test adds, such as
    // the one with a line end in its name, is not seen by the others.
    void SetUp() override
    {
        Group* settings = FRoot.addGroup("Settings");
        settings->addValue("RegistryPath", OEMPayload("HKCU\\Software\\KIVAPX"));
        settings->addGroup("Translation")->addValue("Language", OEMPayload("en"));
        settings->addGroup("Devices");
        FRoot.addGroup("UI")->addGroup("Config")->addGroup("MainWindow")->addValue("MinWindowWidth",
                                                                                OEMPayload(int32_t(640)));
        // Groups really named "." and "..x" show that just the exact piece ".." climbs to the
        // parent; these two must be found by name like any other.
        FRoot.addGroup(".")->addGroup("X");
        FRoot.addGroup("..x");
        // The number stored in each Fonts group is what tells the two apart, since name and path
        // are equal.
        FRoot.addGroup("Fonts")->addValue("which", OEMPayload(int32_t(1)));
        FRoot.addGroup("Fonts")->addValue("which", OEMPayload(int32_t(2)));
    }

    // Unnamed, so its full path is the empty string: the lookup of "/" expects "" as its result.
    Group FRoot;
};

// Selects the call that lookUp makes. The two value entries are separate because the overloads
// word their failures differently: for "Translation/x" the modifiable one reports the whole path,
// the read-only one just x.
enum ELookup
{
    lkGroup,
    lkHasGroup,
    lkValue,      // the modifiable overload
    lkValueConst, // the read-only one
    lkHasValue,
    lkFindGroup,
    lkFindValue,
};

// What one lookup did. When it throws, found stays empty, which is also the full path of the root,
// so found and error have to be read together.
struct Outcome
{
    std::string found; // a group's full path, a value's group path + "/" + name, "null", or "true"/"false"
    std::string error;
    std::vector<TestSupport::CapturingDispatcher::Line> lines;
};

// Runs one lookup with the log captured and turns an OEMError into text. An exception of another
// type is not caught here and fails the test.
Outcome lookUp(Group& on, ELookup kind, const std::string& path)
{
    Outcome outcome;
    TestSupport::ScopedLogCapture capture;
    try
    {
        switch (kind)
        {
        case lkGroup: outcome.found = on.group(path)->fullPath(); break;
        case lkHasGroup: outcome.found = on.hasGroup(path) ? "true" : "false"; break;
        case lkValue:
        {
            OEMValue* value = on.value(path);
            outcome.found = value->parent()->fullPath() + "/" + value->name();
            break;
        }
        case lkValueConst:
        {
            // The group is passed in as modifiable, so a plain call would pick the other overload;
            // std::as_const forces the read-only one.
            const OEMValue* value = std::as_const(on).value(path);
            outcome.found = value->parent()->fullPath() + "/" + value->name();
            break;
        }
        case lkHasValue: outcome.found = on.hasValue(path) ? "true" : "false"; break;
        case lkFindGroup:
        {
            const Group* group = std::as_const(on).findGroup(path);
            // The word "null" keeps a missing group apart from the root, whose path is an empty
            // string.
            outcome.found = group ? group->fullPath() : "null";
            break;
        }
        case lkFindValue:
        {
            const OEMValue* value = std::as_const(on).findValue(path);
            outcome.found = value ? value->parent()->fullPath() + "/" + value->name() : "null";
            break;
        }
        }
    }
    catch (const OEM::OEMError& error)
    {
        outcome.error = error.what();
    }
    // Reached after a throw as well, because the catch ends inside this function; lines logged
    // before the exception are therefore included.
    outcome.lines = capture.lines();
    return outcome;
}

TEST_F(OEMPathLookup, FollowsTheRulesOfPaths)
{
    // An empty piece goes back to the root, so "Translation//UI" on Settings gives /UI, while one
    // slash at the end changes nothing for a group. A value path is split at its last slash:
    // "/RegistryPath" has an empty group part, which means the starting group and not the root,
    // whereas "//UI/Config/MainWindow/MinWindowWidth" still starts at the root. "Settings/" asks
    // for a value with an empty name.
    const struct
    {
        const char* on; // the group the lookup is called on, by path from the root
        ELookup kind;
        const char* path;
        const char* found;
        const char* error;
    } cases[] = {
        {"Settings", lkGroup, "", "/Settings", ""},
        {"Settings", lkGroup, "/", "", ""},
        {"", lkGroup, "UI/", "/UI", ""},
        {"", lkGroup, "UI/Config/", "/UI/Config", ""},
        {"Settings", lkGroup, "Translation//UI", "/UI", ""},
        {"Settings", lkGroup, "//UI/Config", "/UI/Config", ""},
        {"Settings/Translation", lkGroup, "..", "/Settings", ""},
        {"Settings/Translation", lkGroup, "../Devices", "/Settings/Devices", ""},
        {"Settings/Translation", lkGroup, "../../UI/Config/..", "/UI", ""},
        {"", lkGroup, "./X", "/./X", ""}, // "." is a name like any other
        {"Settings", lkGroup, "./X", "", "Group '.' not found"},
        {"", lkGroup, "..x", "/..x", ""},
        {"", lkGroup, "UI/Missing/Deeper", "", "Group 'Missing' not found"},
        {"Settings", lkHasGroup, "Translation", "true", ""},
        {"Settings", lkHasGroup, "X", "false", ""},
        {"Settings", lkHasGroup, "/UI/Config", "true", ""},
        {"Settings", lkHasGroup, "", "true", ""},
        {"Settings", lkHasGroup, "..", "true", ""},
        {"", lkHasGroup, "UI/Missing/Deeper", "false", ""},
        {"", lkValue, "Settings/RegistryPath", "/Settings/RegistryPath", ""},
        {"Settings", lkValue, "/RegistryPath", "/Settings/RegistryPath", ""}, // in the group itself
        {"", lkValue, "/RegistryPath", "", "Value '/RegistryPath' not found"},
        {"Settings", lkValue, "Translation/../RegistryPath", "/Settings/RegistryPath", ""},
        {"Settings", lkValue, "//UI/Config/MainWindow/MinWindowWidth", "/UI/Config/MainWindow/MinWindowWidth", ""},
        {"", lkValue, "Settings/", "", "Value 'Settings/' not found"},
        {"", lkValue, "UI/Config/Missing/MinWindowWidth", "", "Group 'Missing' not found"},
        {"Settings", lkValue, "Translation/x", "", "Value 'Translation/x' not found"},
        {"Settings", lkValueConst, "Translation/x", "", "Value 'x' not found"},
        {"Settings", lkValueConst, "Translation/Language", "/Settings/Translation/Language", ""},
        {"", lkValue, "Fonts/which", "/Fonts/which", ""},
        {"", lkHasValue, "Settings/RegistryPath", "true", ""},
        {"Settings", lkHasValue, "/RegistryPath", "true", ""},
        {"", lkHasValue, "/RegistryPath", "false", ""},
        {"", lkHasValue, "Settings/", "false", ""},
        {"", lkHasValue, "UI/Missing/v", "false", ""},
        // Above a root, all four lookups throw, the has... ones included.
        {"", lkGroup, "..", "", "Group has no parent"},
        {"", lkHasGroup, "..", "", "Group has no parent"},
        {"", lkGroup, "../X/v", "", "Group has no parent"},
        {"", lkHasGroup, "../X/v", "", "Group has no parent"},
        {"", lkValue, "../X/v", "", "Group has no parent"},
        {"", lkHasValue, "../X/v", "", "Group has no parent"},
        // ".." alone as a value path is a value name.
        {"", lkValue, "..", "", "Value '..' not found"},
        {"", lkHasValue, "..", "false", ""},
        // The find... lookups follow the same rules, answer null for
        // whatever is missing, above a root too, and never throw.
        {"Settings/Translation", lkFindGroup, "../../UI/Config/..", "/UI", ""},
        {"Settings", lkFindGroup, "/UI/Config", "/UI/Config", ""},
        {"Settings", lkFindGroup, "", "/Settings", ""},
        {"", lkFindGroup, "UI/Missing/Deeper", "null", ""},
        {"", lkFindGroup, "..", "null", ""},
        {"", lkFindGroup, "../X", "null", ""},
        {"Settings", lkFindGroup, "../..", "null", ""},
        {"", lkFindValue, "Settings/RegistryPath", "/Settings/RegistryPath", ""},
        {"Settings", lkFindValue, "/RegistryPath", "/Settings/RegistryPath", ""},
        {"Settings", lkFindValue, "Translation/../RegistryPath", "/Settings/RegistryPath", ""},
        {"", lkFindValue, "Fonts/which", "/Fonts/which", ""},
        {"", lkFindValue, "/RegistryPath", "null", ""},
        {"", lkFindValue, "Settings/", "null", ""},
        {"", lkFindValue, "Settings/Translation", "null", ""}, // a group is no value
        {"", lkFindValue, "UI/Missing/v", "null", ""},
        {"", lkFindValue, "..", "null", ""},
        {"", lkFindValue, "../X/v", "null", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.on) + " : " + c.path);
        Group* on = std::string(c.on).empty() ? &FRoot : FRoot.group(c.on);
        const Outcome outcome = lookUp(*on, c.kind, c.path);
        EXPECT_EQ(outcome.found, c.found);
        EXPECT_EQ(outcome.error, c.error);
        // A missing piece is thrown and logged once, while climbing above a root is thrown without
        // a line. An empty error stands for success, false or null, and none of these may log.
        const bool logged = !outcome.error.empty() && outcome.error != "Group has no parent";
        EXPECT_EQ(outcome.lines.size(), logged ? 1u : 0u); // has... and find... never log
    }
    // Both Fonts groups give the same strings in the table, so the pointer and the stored 1 are
    // compared to show that the group added first wins.
    EXPECT_EQ(FRoot.group("Fonts"), FRoot.group(FRoot.indexOfGroup("Fonts")));
    EXPECT_EQ(FRoot.value("Fonts/which")->getInt32(), 1);
}

TEST_F(OEMPathLookup, FailureLinesNameTheGroupAndTheMissingPiece)
{
    // When the group part of a value path fails, OEM::Group::group writes the line with the group
    // it had reached: Config for "UI/Config/Missing/v". When just the value is missing,
    // OEM::Group::value writes it with the group the lookup was called on, so "Translation/x"
    // names Settings and not Translation.
    const struct
    {
        const char* on;
        ELookup kind;
        const char* path;
        const char* function;
        const char* object;
        const char* message;
    } cases[] = {
        {"", lkGroup, "UI/Missing/Deeper", "OEM::Group::group", "this=[Group: Name=UI Type=]",
         "LocalName=Missing not found in Path=/UI"},
        {"Settings", lkValue, "Translation/x", "OEM::Group::value", "this=[Group: Name=Settings Type=]",
         "PathName=Translation/x not found in Path=/Settings"},
        {"Settings", lkValueConst, "Translation/x", "OEM::Group::value", "this=[Group: Name=Settings Type=]",
         "VName=x not found in Path=/Settings"},
        {"", lkValue, "UI/Config/Missing/v", "OEM::Group::group", "this=[Group: Name=Config Type=]",
         "LocalName=Missing not found in Path=/UI/Config"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        Group* on = std::string(c.on).empty() ? &FRoot : FRoot.group(c.on);
        const Outcome outcome = lookUp(*on, c.kind, c.path);
        // Ends the test on a wrong count, because lines[0] is read next.
        ASSERT_EQ(outcome.lines.size(), 1u);
        EXPECT_EQ(outcome.lines[0].level, Log::levError);
        EXPECT_EQ(outcome.lines[0].function, c.function);
        EXPECT_EQ(outcome.lines[0].object, c.object);
        EXPECT_EQ(outcome.lines[0].message, c.message);
    }
}

// A name read from a file may hold a line end; the failure line escapes it.
TEST_F(OEMPathLookup, ControlBytesInNamesStayInsideTheLine)
{
    Group* odd = FRoot.addGroup("two\nlines");
    // The path holds no slash, so all of it is one value name. Written raw, its line end would
    // start a second line that looks like a log entry of its own; escaped, each control byte
    // becomes four printable characters.
    const Outcome outcome = lookUp(*odd, lkValue, "x\r\n12:00:00.000 (info) forged");
    ASSERT_EQ(outcome.lines.size(), 1u);
    EXPECT_EQ(outcome.lines[0].object, "this=[Group: Name=two\\x0Alines Type=]");
    EXPECT_EQ(outcome.lines[0].message,
              "PathName=x\\x0D\\x0A12:00:00.000 (info) forged not found in Path=/two\\x0Alines");
}

} // namespace
