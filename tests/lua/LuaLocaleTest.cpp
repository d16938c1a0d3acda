/*
 * Runs Lua under a thread locale that writes a decimal comma and checks that Lua still reads and
 * writes a decimal point. After creation, runs, failures and reset, the thread must have its own
 * locale back.
 */
#include "lua/LUAVM.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ScopedThreadLocale.h"

#include <gtest/gtest.h>

using TestSupport::ScopedThreadLocale;

namespace
{

bool threadLocaleIs(locale_t expected)
{
    // A null argument makes `uselocale` report the thread's current locale without changing it.
    return ::uselocale(static_cast<locale_t>(nullptr)) == expected;
}

} // namespace

TEST(LuaLocale, NumbersKeepTheDecimalPointUnderADecimalCommaLocale)
{
    ScopedThreadLocale german(TestSupport::decimalCommaLocale);
    if (!german.active())
        GTEST_SKIP() << TestSupport::decimalCommaLocale << " is missing: scripts/install-deps makes it";
    // Without this proof the test could pass under a locale that uses a point anyway.
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5") << "the thread must really write a decimal comma";

    struct Case
    {
        const char* code;
        bool succeeds;
        const char* result;
    };
    // Covers both directions: `tonumber("1.5")` must parse, while "1,5" gives nil and so an empty
    // text. The last case turns a numeric error value into text.
    const Case cases[] = {
        {"return 2.5", true, "2.5"},
        {"return tonumber(\"1.5\") + 1", true, "2.5"},
        {"return tonumber(\"1,5\")", true, ""},
        {"return 1e-3 .. ''", true, "0.001"},
        {"return string.format('%.2f', 0.25)", true, "0.25"},
        {"error(2.5, 0)", false, "2.5"},
    };
    LUA::LUAVM vm;
    EXPECT_TRUE(threadLocaleIs(german.locale())) << "creating the state";
    TestSupport::ScopedLogCapture log;
    for (const auto& c : cases)
    {
        std::string result;
        EXPECT_EQ(vm.oneShotFunction(c.code, result), c.succeeds) << c.code;
        EXPECT_EQ(result, c.result) << c.code;
        EXPECT_TRUE(threadLocaleIs(german.locale())) << c.code;
    }

    std::string result;
    EXPECT_FALSE(vm.oneShotFunction("return (", result));
    EXPECT_TRUE(threadLocaleIs(german.locale())) << "after a load error";
    EXPECT_FALSE(vm.callFunction("missing", {"1.5"}, result));
    EXPECT_TRUE(threadLocaleIs(german.locale())) << "after a failed call";
    EXPECT_TRUE(vm.oneShotFunction("function half(x) return x / 2 end", result));
    // Lua turns the text "5" into a number for the division, then 2.5 is written back as text.
    EXPECT_TRUE(vm.callFunction("half", {"5"}, result));
    EXPECT_EQ(result, "2.5");
    vm.reset();
    EXPECT_TRUE(threadLocaleIs(german.locale())) << "after reset";
}
