/*
 * Checks the Lua source that exportLua writes for a VariableSet, both as text and by running it.
 * Each variable is written twice, as a local and as a field of Vars, with its value either bare or
 * as a quoted string. The table of cases is run through checkExportsAndReadBack() under the
 * default locale and again under one with a decimal comma, since the written text must not depend
 * on the locale.
 */
#include "translation/VariableSet.h"

#include "lua/LUAVM.h"
#include "platform/ClassicLocale.h"
#include "tests/support/ScopedThreadLocale.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

using Translation::VariableSet;

namespace
{

std::string exported(const VariableSet& set)
{
    std::ostringstream out;
    set.exportLua(out);
    return out.str();
}

struct ExportCase
{
    // A std::string and not a C string, since one case holds a NUL byte: its length of 8 is passed
    // along so that the text is not cut after "nul".
    std::string value;
    std::string written; // as it follows " = " in both lines
    // True when the value is written without quotes, so that Lua reads it as a number or a name
    // and not as a string.
    bool bare;
};

// Plain numbers and texts first, then values that strtod takes but Lua does not.
const ExportCase exportCases[] = {
    {"C:\\x", "\"C:\\\\x\"", false},
    {"12", "12", true},
    {" 12", " 12", true},
    {"0x1A", "0x1A", true},
    {"1e5", "1e5", true},
    {"inf", "inf", true},
    {"nan", "nan", true},
    {"12 ", "\"12 \"", false},
    {"1,5", "\"1,5\"", false},
    {"", "\"\"", false},
    {"1.5", "1.5", true},
    {"-5", "-5", true},
    {"-0.25", "-0.25", true},
    {".5", ".5", true},
    {"5.", "5.", true},
    {"+5", "\"+5\"", false},
    {"-inf", "\"-inf\"", false},
    {"INF", "\"INF\"", false},
    {"infinity", "\"infinity\"", false},
    {"nan(1)", "\"nan(1)\"", false},
    {"0x1p-3", "\"0x1p-3\"", false},
    {"1e+5", "1e+5", true},
    {"Disk A", "\"Disk A\"", false},
    {"say \"hi\"", "\"say \\\"hi\\\"\"", false},
    {"two\nlines", "\"two\\nlines\"", false},
    {"cr\r\nlf", "\"cr\\r\\nlf\"", false},
    {"\n12", "\n12", true},
    {"\xC3\xA4\xE2\x82\xAC", "\"\xC3\xA4\xE2\x82\xAC\"", false},
    {"tab\there", "\"tab\there\"", false},
    {"back\\slash\\", "\"back\\\\slash\\\\\"", false},
    {std::string("nul\0byte", 8), std::string("\"nul\0byte\"", 10), false},
};

std::string exportLine(const ExportCase& c)
{
    return "Vars = { }\nlocal X = " + c.written + ";\nVars.X = " + c.written + ";\n";
}

// What Lua gives back for Vars.X: the text itself, or the number strtod
// reads, in Lua's "%.14g" form. Plain inf and nan read as unset names.
std::string expectedReadBack(const ExportCase& c)
{
    if (!c.bare)
        return c.value;
    if (c.value == "inf" || c.value == "nan")
        return "";
    char text[64];
    // strtod and snprintf follow the thread's locale. With a decimal comma strtod would stop at
    // the point and read "1.5" as 1, so the expected text is worked out in the classic locale, and
    // the caller's locale is put back afterwards.
    const locale_t previous = ::uselocale(Platform::classicLocale());
    // The number comes back in a different spelling: "0x1A" gives 26, "1e5" gives 100000 and ".5"
    // gives 0.5.
    std::snprintf(text, sizeof(text), "%.14g", std::strtod(c.value.c_str(), nullptr));
    ::uselocale(previous);
    return text;
}

void checkExportsAndReadBack()
{
    LUA::LUAVM vm;
    for (const auto& c : exportCases)
    {
        VariableSet set;
        set.set("X", c.value);
        const std::string chunk = exported(set);
        EXPECT_EQ(chunk, exportLine(c)) << c.value;

        // A filler, because some cases expect an empty text, which a result that was never written
        // would otherwise match.
        std::string result = "untouched";
        EXPECT_TRUE(vm.oneShotFunction(chunk + "return Vars.X", result)) << c.value;
        EXPECT_EQ(result, expectedReadBack(c)) << c.value;
        EXPECT_TRUE(vm.oneShotFunction(chunk + "return X == Vars.X or X ~= X", result)) << c.value;
    }
}

} // namespace

TEST(VariableSetLua, ExportsEachValueInAFormLuaReadsBack)
{
    checkExportsAndReadBack();
}

TEST(VariableSetLua, ExportsTheSameUnderADecimalCommaLocale)
{
    TestSupport::ScopedThreadLocale german(TestSupport::decimalCommaLocale);
    if (!german.active())
        GTEST_SKIP() << TestSupport::decimalCommaLocale << " is missing: scripts/install-deps makes it";
    char* end = nullptr;
    // With a decimal comma all three characters are read and end reaches the NUL; with a point it
    // would stop at the comma, and the run below would only repeat the previous test.
    std::strtod("1,5", &end);
    ASSERT_EQ(*end, '\0') << "the thread's strtod must really take a decimal comma";
    checkExportsAndReadBack();
}

TEST(VariableSetLua, ExportsASmallSetInNameOrder)
{
    VariableSet set;
    set.set("Model", "Disk A");
    set.set("Empty", "");
    // Stored as the text "512", which is a number and therefore appears without quotes.
    set.set("BlockSize", uint32_t(512));
    EXPECT_EQ(exported(set), "Vars = { }\n"
                             "local BlockSize = 512;\n"
                             "Vars.BlockSize = 512;\n"
                             "local Empty = \"\";\n"
                             "Vars.Empty = \"\";\n"
                             "local Model = \"Disk A\";\n"
                             "Vars.Model = \"Disk A\";\n");
}

TEST(VariableSetLua, ExportsOnlyTheSetsOwnVariables)
{
    auto parent = std::make_shared<VariableSet>();
    parent->set("Inherited", "1");
    VariableSet child(parent);
    // The inherited variable is left out, yet a set with none of its own still writes the line
    // that creates Vars.
    EXPECT_EQ(exported(child), "Vars = { }\n");
    child.set("Own", "2");
    EXPECT_EQ(exported(child), "Vars = { }\nlocal Own = 2;\nVars.Own = 2;\n");

    // Every export starts Vars afresh, so two in one chunk see only the second's.
    VariableSet other;
    other.set("Second", "x");
    std::ostringstream out;
    child.exportLua(out);
    other.exportLua(out);
    LUA::LUAVM vm;
    std::string result;
    // The second export has replaced Vars, so Vars.Own is nil and needs tostring to be joined. The
    // local Own of the first export is still in scope and gives the final 2.
    ASSERT_TRUE(vm.oneShotFunction(out.str() + "return tostring(Vars.Own) .. Vars.Second .. Own", result));
    EXPECT_EQ(result, "nilx2");
}
