/*
 * Checks how a stored value becomes text: its tokens are replaced from the request's variables,
 * their parents, the global variables, other strings and Lua code. The tests store values in the
 * selected translation and expand them through the manager, as UTF-8 or as wide text. They also
 * pin when the result is a reference to stored text and what comes out with no language selected.
 */
#include "TranslationFixture.h"

#include <gtest/gtest.h>

using namespace Translation;
using TranslationTest::addString;
using TranslationTest::ManagerTest;

namespace
{

using ExpansionTest = ManagerTest;

struct ExpansionCase
{
    std::string value;
    std::map<std::string, std::string> variables;
    std::string text;
};

TEST_F(ExpansionTest, ValuesExpandWithTheRequestsVariables)
{
    Translation::Translation* en = selectLanguage();
    addString(*en, "Report.Disk", "the disk report");
    // A name or a piece of code ends at its first closing sign: "$(a(b))" looks up "a(b" and
    // leaves ")", and "${return {1}}" runs "return {1", which fails and shows nothing, before the
    // left-over "}". Inner tokens come first: with Index 2, "$(Name$(Index))" looks up Name2.
    const ExpansionCase cases[] = {
        {"Disk $(Index) of $(Count)", {{"Index", "1"}, {"Count", "2"}}, "Disk 1 of 2"},
        {"Disk $(Index) of $(Count)", {{"Index", "1"}}, "Disk 1 of [UDV:Count]"},
        {"plain text without tokens", {{"Index", "1"}}, "plain text without tokens"},
        {"", {{"Index", "1"}}, ""},
        {"$(Name$(Index))", {{"Index", "2"}, {"Name2", "x"}}, "x"},
        {"$[Report.$(Kind)]", {{"Kind", "Disk"}}, "the disk report"},
        {"$[Report.$(Kind)]", {{"Kind", "Tape"}}, "[UDS:Report.Tape]"},
        {"$ and $$ and $x and a)b and 100% and (x)", {}, "$ and $$ and $x and a)b and 100% and (x)"},
        {"$$(a)", {{"a", "1"}}, "$1"},
        {"$(a}b)", {{"a}b", "2"}}, "2"},
        {"$(a(b))", {{"a(b", "3"}}, "3)"},
        {"${return 1}", {}, "1"},
        {"${return {1}}", {}, "}"},
        {"$()", {{"", "empty name"}}, "empty name"},
        {"${return Index + 1} of ${return Vars.Count}", {{"Index", "1"}, {"Count", "2"}}, "2 of 2"},
        {"${return '$(Name)'}", {{"Name", "Disk A"}}, "Disk A"},
    };
    for (const ExpansionCase& c : cases)
    {
        // The id is the same for each case, so the new value has to replace the one before.
        addString(*en, "Value", c.value);
        VariableSet variables;
        for (const auto& [name, value] : c.variables)
            variables.set(name, value);
        EXPECT_EQ(text("Value", &variables), c.text) << c.value;
    }
}

// A value that is one literal or one variable is returned without a copy. The caller's reference
// therefore lives only as long as the string entry or the variable set behind it.
TEST_F(ExpansionTest, PlainTextAndVariablesComeByReference)
{
    Translation::Translation* en = selectLanguage();
    addString(*en, "Plain", "plain text");
    addString(*en, "Variable", "$(Name)");
    VariableSet variables;
    variables.set("Name", "Disk A");

    const auto& literal = dynamic_cast<const TokenLiteral&>(*en->findString("Plain")->FTokens);
    EXPECT_EQ(&FManager.translate("Plain", &variables), &literal.FText);
    EXPECT_EQ(&FManager.translate("Variable", &variables), &variables.find("Name"));
}

// The nearest set wins: Model is found in the request before its parent, and in the parent before
// the globals. Bus stands only in the parent, so without a request it is undefined.
TEST_F(ExpansionTest, RequestVariablesHideGlobalOnesAndParentsAreSeen)
{
    Translation::Translation* en = selectLanguage();
    addString(*en, "Value", "$(Model) $(Version) $(Bus)");
    FManager.FGlobalVariables.set("Model", "global model");
    FManager.FGlobalVariables.set("Version", "1.0");
    auto parent = std::make_shared<VariableSet>();
    parent->set("Bus", "USB");
    parent->set("Model", "parent model");
    VariableSet request(parent);
    request.set("Model", "Disk A");

    EXPECT_EQ(text("Value", &request), "Disk A 1.0 USB");
    EXPECT_EQ(text("Value", parent.get()), "parent model 1.0 USB");
    EXPECT_EQ(text("Value"), "global model 1.0 [UDV:Bus]");
}

TEST_F(ExpansionTest, NothingSelectedGivesEmptyTexts)
{
    // The language is loaded but not selected, and the result is an empty text instead of a
    // "[UDS:Value]" marker.
    addString(*TranslationTest::addLanguage(FManager, "en"), "Value", "text");
    EXPECT_EQ(text("Value"), "");
    EXPECT_FALSE(FManager.hasString("Value"));
    EXPECT_EQ(FManager.translateWide("Value", nullptr), L"");
}

TEST_F(ExpansionTest, WideTextIsTheSameTextInUtf32)
{
    Translation::Translation* en = selectLanguage();
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows it.
    addString(*en, "Value", "Gr\xC3\xB6\xC3\x9F" "e $(Unit)");
    VariableSet variables;
    variables.set("Unit", "\xE2\x82\xAC");
    EXPECT_EQ(FManager.translateWide("Value", &variables), L"Gr\u00F6\u00DFe \u20AC");
}

} // namespace
