/*
 * Checks the Lua code inside translated texts: which variables it sees, how it calls back through
 * "expand", and what shows when it fails. Each test stores strings in the selected translation and
 * expands them through the manager, which runs the code in its FLuaVM. Results that have to be
 * built are handed out from a ring of 512 texts, which several tests fill on purpose. Limits on
 * locals, nesting, memory and instructions end in text at the token's place, and the next request
 * works again.
 */
#include "TranslationFixture.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ProcessThreads.h"

#include <gtest/gtest.h>

using namespace Translation;
using TranslationTest::addString;
using TranslationTest::ManagerTest;
using TestSupport::ScopedLogCapture;

namespace
{

using LuaTextTest = ManagerTest;

// Shown in place of the token whose code would be one nested call too many.
const std::string tooManyLuaCalls = "[Too many recursive lua calls]";

// Sets prefix0, prefix1 and so on to their own index, so G0 and O0 are both 0.
void fill(VariableSet& set, const std::string& prefix, int count)
{
    for (int i = 0; i < count; ++i)
        set.set(prefix + std::to_string(i), i);
}

TEST_F(LuaTextTest, ExportedVariablesCountAgainstLuasLocals)
{
    Translation::Translation* en = selectLanguage();
    addString(*en, "Code", "[${return G0 + O0 + 1}]");
    // Lua allows 200 local variables in a function. 150 globals and 50 request variables just fit,
    // and the code gives 0 + 0 + 1 = 1. With 60 the sum is 210, the code does not load, and the
    // token leaves nothing between the brackets.
    fill(FManager.FGlobalVariables, "G", 150);

    VariableSet fifty;
    fill(fifty, "O", 50);
    EXPECT_EQ(text("Code", &fifty), "[1]");

    ScopedLogCapture log;
    VariableSet sixty;
    fill(sixty, "O", 60);
    EXPECT_EQ(text("Code", &sixty), "[]");
    EXPECT_TRUE(log.contains("Error loading lua buffer"));
}

TEST_F(LuaTextTest, FailuresShowInTheTokensPlaceOnly)
{
    Translation::Translation* en = selectLanguage();
    struct FailureCase
    {
        std::string code;
        std::string shown; // part of the text between the brackets; "" for nothing
        std::string logged;
    };
    // Code that does not load shows nothing, while code that fails as it runs shows its error
    // message. The 4 in the messages is the line within the loaded chunk, where the string's own
    // code begins after what is put before it, so changing that part moves the number.
    const FailureCase cases[] = {
        {"return (", "", "Error loading lua buffer"},
        {"error('boom')", "[string \"?\"]:4: boom", "Lua result"},
        {"local x = nil; return x.y", "[string \"?\"]:4: attempt to index local 'x' (a nil value)", "Lua result"},
        {"while true do end", "instruction budget spent", "Lua result"},
        {"return string.rep('x', 2^30)", "not enough memory", "Lua result"},
    };
    for (const FailureCase& c : cases)
    {
        addString(*en, "Failing", "before [${" + c.code + "}] after");
        addString(*en, "Fine", "fine ${return 6 * 7}");
        // Every ring text is filled with something else first.
        for (int i = 0; i < 600; ++i)
            text("Missing" + std::to_string(i));

        ScopedLogCapture log;
        const std::string shown = text("Failing");
        ASSERT_EQ(shown.substr(0, 8), "before [") << c.code;
        ASSERT_EQ(shown.substr(shown.size() - 7), "] after") << c.code;
        // "before [" has 8 characters and "] after" has 7, so the inner text is 15 shorter than
        // the whole.
        const std::string inner = shown.substr(8, shown.size() - 15);
        if (c.shown.empty())
            EXPECT_EQ(inner, "") << c.code;
        else
            EXPECT_NE(inner.find(c.shown), std::string::npos) << c.code << ": " << inner;
        EXPECT_TRUE(log.contains(c.logged)) << c.code;
        // The same Lua state has to run other code normally after each failure.
        EXPECT_EQ(text("Fine"), "fine 42") << c.code;
    }
}

TEST_F(LuaTextTest, TenNestedExpandsRunAndTheEleventhGetsTheMarker)
{
    Translation::Translation* en = selectLanguage();
    // Each text shows its number and then expands the next one, so the output tells how deep the
    // calls got.
    for (int level = 1; level <= 11; ++level)
        addString(*en, "L" + std::to_string(level),
                  std::to_string(level) + ".${return expand('L" + std::to_string(level + 1) + "')}");
    addString(*en, "L12", "end");

    // L2 to L11 are ten nested pieces of code, and L12 is plain text. Starting from L1 makes the
    // code of L11 the eleventh: its "11." still appears, but its token becomes the marker.
    EXPECT_EQ(text("L2"), "2.3.4.5.6.7.8.9.10.11.end");
    EXPECT_EQ(text("L1"), "1.2.3.4.5.6.7.8.9.10.11." + tooManyLuaCalls);
    // The outer texts expanded normally, and the next request starts afresh.
    EXPECT_EQ(text("L11"), "11.end");
}

TEST_F(LuaTextTest, ExpandSeesTheVariablesOfTheRunningText)
{
    Translation::Translation* en = selectLanguage();
    // No argument, nil and a number all ask for the empty id, which is a real string in this test.
    addString(*en, "Outer", "${return expand('Inner') .. '/' .. expand() .. '/' .. expand(nil) .. '/' .. expand(42)}");
    addString(*en, "Inner", "inner $(Name)");
    addString(*en, "", "the empty id");
    VariableSet variables;
    variables.set("Name", "Disk A");
    EXPECT_EQ(text("Outer", &variables), "inner Disk A/the empty id/the empty id/the empty id");

    // Without a running text "expand" sees no variables.
    std::string result;
    ASSERT_TRUE(FManager.FLuaVM.oneShotFunction("return expand('Inner')", result));
    EXPECT_EQ(result, "inner [UDV:Name]");
}

TEST_F(LuaTextTest, ExpandWithoutArgumentsGivesTheEmptyText)
{
    selectLanguage();
    LUA::LUAValue result;
    // With no arguments the manager looks up the empty id. This test does not define it, so the
    // result is the marker for a missing string, returned as a Lua string and not as an error.
    FManager.call(result, {});
    EXPECT_EQ(result.FKind, LUA::LUAValueKind::String);
    EXPECT_EQ(result.FString, "[UDS:]");

    Translation::Translation* en = FManager.getTranslation("en");
    addString(*en, "Calls", "<${return expand()}>");
    EXPECT_EQ(text("Calls"), "<[UDS:]>");
}

TEST_F(LuaTextTest, LuaSeesGlobalsAndTheRequestsOwnVariablesOnly)
{
    Translation::Translation* en = selectLanguage();
    addString(*en, "Hidden", "${return Model}");
    // Vars holds only what the request itself sets, here Model and Own, hence the 2. Globals are
    // reached by their plain name and not through Vars. Variables of the parent set are not
    // visible to Lua at all, although a "$(Inherited)" token would find them.
    addString(*en, "Vars", "${local n = 0 for k in pairs(Vars) do n = n + 1 end "
                           "return n .. ',' .. tostring(Vars.Own) .. ',' .. tostring(Vars.Global) .. ',' .. "
                           "tostring(Vars.Inherited) .. ',' .. tostring(Inherited) .. ',' .. Global}");
    FManager.FGlobalVariables.set("Model", "global");
    FManager.FGlobalVariables.set("Global", "g");
    auto parent = std::make_shared<VariableSet>();
    parent->set("Inherited", "i");
    VariableSet request(parent);
    request.set("Model", "request");
    request.set("Own", "o");

    EXPECT_EQ(text("Hidden", &request), "request");
    EXPECT_EQ(text("Hidden"), "global");
    EXPECT_EQ(text("Vars", &request), "2,o,nil,nil,nil,g");
}

// A returned reference stays valid for 511 further results and is overwritten by the 512th, so a
// caller who needs the text longer has to copy it. Missing0 takes the first slot, Missing1 to
// Missing511 the rest, and Missing512 the first again.
TEST_F(LuaTextTest, TheRingHands512ResultsOutBeforeReusingASlot)
{
    selectLanguage();
    const std::string* first = &FManager.translate("Missing0", nullptr);
    for (int i = 1; i < 512; ++i)
        FManager.translate("Missing" + std::to_string(i), nullptr);
    EXPECT_EQ(*first, "[UDS:Missing0]");
    const std::string* reused = &FManager.translate("Missing512", nullptr);
    EXPECT_EQ(reused, first);
    EXPECT_EQ(*first, "[UDS:Missing512]");
}

// The 600 inner results outnumber the 512 slots, so the outer text must not sit in a slot that can
// be reused while it is still being put together.
TEST_F(LuaTextTest, AContainerKeepsItsTextPastManyInnerResults)
{
    Translation::Translation* en = selectLanguage();
    std::string value = "<";
    for (int i = 0; i < 600; ++i)
        value += "${return " + std::to_string(i % 10) + "}";
    addString(*en, "Many", value + ">");

    std::string expected = "<";
    for (int i = 0; i < 600; ++i)
        expected += std::to_string(i % 10);
    EXPECT_EQ(text("Many"), expected + ">");
}

} // namespace

namespace
{

TEST_F(LuaTextTest, TheCodeOfOneRequestSharesOneInstructionBudget)
{
    // Without a shared budget each token would spend a full one.
    Translation::Translation* en = selectLanguage();
    // Eight endless loops in Spin, expanded four times by Twice, make the 32 failures counted
    // below: each token reports the spent budget, also those that start after it has run out.
    std::string spinning;
    for (int i = 0; i < 8; ++i)
        spinning += "${while true do end}";
    addString(*en, "Spin", spinning);
    addString(*en, "Twice", "$[Spin]$[Spin]$[Spin]$[Spin]");
    addString(*en, "Fine", "${return 6 * 7}");

    ScopedLogCapture log;
    // Processor time of this thread is measured, not elapsed time, so a busy machine does not fail
    // the test.
    const double started = TestSupport::threadCpuMilliseconds();
    const std::string result = text("Twice");
    const double spentMs = TestSupport::threadCpuMilliseconds() - started;
    size_t failures = 0;
    for (size_t at = result.find("instruction budget spent"); at != std::string::npos;
         at = result.find("instruction budget spent", at + 1))
        ++failures;
    EXPECT_EQ(failures, 32u);
    // The budget belongs to one request, so the next one can run its code again.
    EXPECT_EQ(text("Fine"), "42");
    // One budget takes well under a second of this thread's processor time
    // even under the sanitizers.
    EXPECT_LT(spentMs, 8000.0);
}

} // namespace
