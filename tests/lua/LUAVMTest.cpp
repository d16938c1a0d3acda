/*
 * Drives a Lua virtual machine through its public calls: one-shot code, chunks loaded from a
 * stream, named functions, and C++ callbacks called from Lua. The tests build their own VMs, so
 * globals set by one script reach only later calls on the same VM. The checks rest on the return
 * value with its result text, a Lua stack height back at 0, and the captured log lines. Chunks
 * reach `loadCode` through an in-memory stream, or one that reports a false size; a recording
 * callback notes its arguments and supplies the answer or action.
 */
#include "lua/LUAVM.h"

#include "RecordingCallback.h"
#include "core/ObjectDescriber.h"
#include "core/PointerRandomAccessStream.h"
#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>
#include <stdexcept>

using LUA::LUAValueKind;
using LuaTest::RecordingCallback;
using TestSupport::ScopedLogCapture;

namespace
{

// Gives no chunk name and no place for an error text, so messages from code loaded here carry the
// default name `[string "?"]`.
bool loadText(LUA::LUAVM& vm, const std::string& text)
{
    Utils::PointerRandomAccessStream stream(text.data(), text.size());
    return vm.loadCode(stream);
}

// A stream that claims more bytes than it delivers.
class ShortStream : public Utils::PointerRandomAccessStream
{
public:
    // The base gets the true size and only the reported one differs, so a reader that trusts
    // `size()` comes up short: `x = 1` claimed as 64 delivers 5 bytes.
    ShortStream(const std::string& text, int64_t claimed) : PointerRandomAccessStream(text.data(), text.size()), FClaimed(claimed) {}
    int64_t size() override { return FClaimed; }

private:
    int64_t FClaimed;
};

} // namespace

TEST(LUAVM, OneShotFunctionGivesTheResultAsText)
{
    struct Case
    {
        const char* code;
        bool succeeds;
        std::string result;
    };
    // Numbers are written with 14 significant digits: 1/3 shows fourteen 3s, and 2^53 =
    // 9007199254740992 becomes 9.007199254741e+15. The text with a zero byte needs its explicit
    // length of 3, or it would end after `a`. Level 0 in `error` leaves out the chunk name and
    // line.
    const Case cases[] = {
        {"return 1+1", true, "2"},
        {"return 'x'", true, "x"},
        {"return 2.5", true, "2.5"},
        {"return 1/3", true, "0.33333333333333"},
        {"return 2^53", true, "9.007199254741e+15"},
        {"return nil", true, ""},
        {"return true", true, ""},
        {"return {}", true, ""},
        {"return print", true, ""},
        {"local a = 1", true, ""},
        {"return 'a\\0b'", true, std::string("a\0b", 3)},
        {"error('boom')", false, "[string \"?\"]:2: boom"},
        {"error('plain', 0)", false, "plain"},
        {"error(42, 0)", false, "42"},
        {"error({})", false, ""},
        {"return nosuch.field", false, "[string \"?\"]:2: attempt to index global 'nosuch' (a nil value)"},
    };
    LUA::LUAVM vm;
    for (const auto& c : cases)
    {
        // The preset text shows that even an empty result, or an error value without text,
        // overwrites what was there.
        std::string result = "before";
        ScopedLogCapture log;
        EXPECT_EQ(vm.oneShotFunction(c.code, result), c.succeeds) << c.code;
        EXPECT_EQ(result, c.result) << c.code;
        // All cases share one VM, so a value left on the stack would pile up from case to case.
        EXPECT_EQ(vm.stackHeight(), 0) << c.code;
        // 2 is Lua's status for a runtime error; the line must appear for failing cases and stay
        // away for the others.
        EXPECT_EQ(log.contains("Lua result Err=2 RetVal="), !c.succeeds) << c.code;
        if (!c.succeeds)
        {
            // The log holds the whole generated function, with its line break written out as the
            // four characters `\x0A`.
            EXPECT_TRUE(log.contains(std::string("FuncDef=function oneShotFunction()\\x0A") + c.code)) << c.code;
        }
    }
}

// Here nothing was compiled and so nothing ran: the result keeps its old text, unlike after a
// runtime error, which overwrites it with the message.
TEST(LUAVM, OneShotFunctionWithASyntaxErrorLeavesTheResultAlone)
{
    LUA::LUAVM vm;
    ScopedLogCapture log;
    std::string result = "kept";
    EXPECT_FALSE(vm.oneShotFunction("return (", result));
    EXPECT_EQ(result, "kept");
    EXPECT_EQ(vm.stackHeight(), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, Log::levError);
    // `rfind` with position 0 can match only at the start, so this is a test for the message's
    // beginning; what Lua adds after it is left open.
    EXPECT_EQ(log.lines()[0].message.rfind("Error loading lua buffer FuncDef=function oneShotFunction()\\x0Areturn (\\x0Aend\\x0A", 0), 0u)
        << log.lines()[0].message;
    EXPECT_NE(log.lines()[0].object.find("LUAVM"), std::string::npos) << log.lines()[0].object;

    // The next text runs normally.
    EXPECT_TRUE(vm.oneShotFunction("return 'next'", result));
    EXPECT_EQ(result, "next");
}

// Each one-shot call defines the global `oneShotFunction` anew and leaves it there, so it can be
// called again by name. Scripts that use this name for themselves would lose their function.
TEST(LUAVM, OneShotFunctionStaysDefinedWithTheLastCode)
{
    LUA::LUAVM vm;
    std::string result;
    ASSERT_TRUE(vm.oneShotFunction("return 'first'", result));
    ASSERT_TRUE(vm.callFunction("oneShotFunction", {}, result));
    EXPECT_EQ(result, "first");
}

// Loading fails at two stages with different log lines: "loading" when the text does not compile,
// "executing" when it compiled but stopped while running. Either way the Lua stack must end empty.
TEST(LUAVM, LoadCodeRunsAStreamAsOneChunk)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool succeeds;
        const char* logged; // the error line's start, or null for none
    };
    // The precompiled case passes its length of 6 because the data ends in a zero byte, which a
    // plain literal would drop.
    const Case cases[] = {
        {"defines", "function twice(x) return 2 * x end", true, nullptr},
        {"syntax error", "function (", false, "Error loading lua buffer: Error="},
        {"run error", "defined = 1\nerror('late')", false, "Error executing lua buffer: Error="},
        {"precompiled", std::string("\x1bLua\x51\x00", 6), false, "Error loading lua buffer: Error=precompiled chunks are refused"},
    };
    for (const auto& c : cases)
    {
        LUA::LUAVM vm;
        const Log::Level saved = Log::globalMinimumLevel;
        // "Loading lua source." is looked for in every case, so the global level is lowered to let
        // debug lines through. It is put back by hand: only checks that do not return early may
        // stand in between, or later tests would inherit the debug level.
        Log::globalMinimumLevel = Log::levDebug;
        ScopedLogCapture log;
        EXPECT_EQ(loadText(vm, c.text), c.succeeds) << c.what;
        Log::globalMinimumLevel = saved;
        EXPECT_EQ(vm.stackHeight(), 0) << c.what;
        EXPECT_TRUE(log.contains("Loading lua source.")) << c.what;
        if (c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << c.what;
        else
            EXPECT_EQ(log.lines().size(), 1u) << c.what;
    }
}

TEST(LUAVM, LoadCodeKeepsWhatRanBeforeAnError)
{
    LUA::LUAVM vm;
    ScopedLogCapture log;
    EXPECT_FALSE(loadText(vm, "defined = 'yes'\nerror('late')"));
    EXPECT_TRUE(log.contains("late"));
    std::string result;
    ASSERT_TRUE(vm.oneShotFunction("return defined", result));
    EXPECT_EQ(result, "yes");
}

TEST(LUAVM, LoadCodeOfAnEmptyStreamRunsNothing)
{
    LUA::LUAVM vm;
    const Log::Level saved = Log::globalMinimumLevel;
    // With debug lines let through, an empty capture shows that an empty stream returns before
    // even the loading line is written, and still counts as success.
    Log::globalMinimumLevel = Log::levDebug;
    ScopedLogCapture log;
    EXPECT_TRUE(loadText(vm, ""));
    Log::globalMinimumLevel = saved;
    EXPECT_TRUE(log.lines().empty());
}

// Three sizes are refused before any code runs: one larger than the bytes delivered, a negative
// one, and one above `memoryCap`.
TEST(LUAVM, LoadCodeRefusesAShortRead)
{
    LUA::LUAVM vm;
    ScopedLogCapture log;
    const std::string text = "x = 1";
    ShortStream stream(text, 64);
    EXPECT_FALSE(vm.loadCode(stream));
    EXPECT_TRUE(log.contains("Error loading lua buffer: Error=read 5 of 64 bytes"));
    std::string result;
    ASSERT_TRUE(vm.oneShotFunction("return x", result));
    // `x = 1` alone is a valid script. Had the 5 bytes read been run in spite of the missing 59,
    // `x` would be 1 here instead of nil.
    EXPECT_EQ(result, "") << "the zero-filled tail must not have run";

    ShortStream failing(text, -1);
    EXPECT_FALSE(vm.loadCode(failing));
    // One byte above the cap: the message below shows 33554433, so the cap is 33554432 bytes, or
    // 32 MiB.
    ShortStream huge(text, int64_t(LUA::LUAVM::memoryCap) + 1);
    EXPECT_FALSE(vm.loadCode(huge));
    EXPECT_TRUE(log.contains("Error loading lua buffer: Error=unusable stream size 33554433"));
}

// The caller that tells a user about a script needs Lua's words, with the
// chunk's name and line, not only the log line.
TEST(LUAVM, LoadCodeGivesWhyItFailedUnderTheChunksName)
{
    struct Case
    {
        const char* chunkName;
        std::string text;
        int64_t claimed; // the stream's size; -1: the text's
        const char* error;
    };
    // An empty chunk name falls back to `[string "?"]`. A short read is reported without name or
    // line, because Lua never saw the text. A claimed size of 0 makes the stream count as empty,
    // whatever text lies behind it, and that succeeds.
    const Case cases[] = {
        {"functions.lua", "x = 1\nx = = 2\n", -1, "functions.lua:2: unexpected symbol near '='"},
        {"functions.lua", "x = 1\nerror('stop')\n", -1, "functions.lua:2: stop"},
        {"", "x = = 2", -1, "[string \"?\"]:1: unexpected symbol near '='"},
        {"functions.lua", "x = 1", 64, "read 5 of 64 bytes"},
        {"functions.lua", "x = 1", 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LUA::LUAVM vm;
        ScopedLogCapture log;
        ShortStream stream(c.text, c.claimed < 0 ? int64_t(c.text.size()) : c.claimed);
        // Old text in the error string must go on success too, so a caller may reuse one string
        // for several loads.
        std::string error = "left from before";
        // An empty expected error stands for success, so the table needs no separate flag.
        EXPECT_EQ(vm.loadCode(stream, c.chunkName, &error), std::string(c.error).empty());
        EXPECT_EQ(error, c.error);
    }
}

// Shows how Lua arguments arrive in C++. Numbers close to a whole number become integers, but only
// when the fraction lies beyond it, seen from zero: 3.004 gives 3 and -3.001 gives -3, while
// -2.999 stays a float. The string '42' arrives as the integer 42. Booleans, tables and functions
// arrive as Nil but keep their place, so positions never shift.
TEST(LUAVM, RegisteredFunctionsReceiveConvertedArguments)
{
    LUA::LUAVM vm;
    RecordingCallback callback;
    ASSERT_TRUE(vm.registerFunction(&callback, "probe"));
    std::string result;
    ASSERT_TRUE(vm.oneShotFunction("return probe('abc', 2, 2.5, 3.004, -3.001, -2.999, nil, true, {}, '42', print)", result));
    ASSERT_EQ(callback.FCalls.size(), 1u);
    const auto& args = callback.FCalls[0];

    struct Expected
    {
        LUAValueKind kind;
        const char* text;
        int32_t integer;
        float number;
    };
    const Expected expected[] = {
        {LUAValueKind::String, "abc", 0, 0.0f},   {LUAValueKind::Integer, "", 2, 0.0f},
        {LUAValueKind::Float, "", 0, 2.5f},       {LUAValueKind::Integer, "", 3, 0.0f},
        {LUAValueKind::Integer, "", -3, 0.0f},    {LUAValueKind::Float, "", 0, -2.999f},
        {LUAValueKind::Nil, "", 0, 0.0f},         {LUAValueKind::Nil, "", 0, 0.0f},
        {LUAValueKind::Nil, "", 0, 0.0f},         {LUAValueKind::Integer, "", 42, 0.0f},
        {LUAValueKind::Nil, "", 0, 0.0f},
    };
    // Stops the test on a different count, since the loop below indexes `expected` by the number
    // of arguments received.
    ASSERT_EQ(args.size(), std::size(expected));
    for (size_t i = 0; i < args.size(); ++i)
    {
        EXPECT_EQ(args[i].FKind, expected[i].kind) << i;
        EXPECT_EQ(args[i].FString, expected[i].text) << i;
        EXPECT_EQ(args[i].FInteger, expected[i].integer) << i;
        EXPECT_EQ(args[i].FFloat, expected[i].number) << i;
    }
    EXPECT_EQ(vm.stackHeight(), 0);
}

// An answer of any kind gives Lua exactly one value; even nil is returned as a value, which
// `select('#', ...)` counts as 1, and not as an empty result list.
TEST(LUAVM, CallbackResultsReturnToLua)
{
    struct Case
    {
        LUA::LUAValue answer;
        const char* luaType;
        const char* text;
    };
    LUA::LUAValue floatAnswer;
    floatAnswer.FKind = LUAValueKind::Float;
    floatAnswer.FFloat = 0.5f;
    LUA::LUAValue stray; // a kind outside the four reads as nil
    stray.FKind = static_cast<LUAValueKind>(9);
    const Case cases[] = {
        {LUA::LUAValue(), "nil", ""},
        {LuaTest::integerValue(7), "number", "7"},
        {floatAnswer, "number", "0.5"},
        {LuaTest::stringValue("t\xC3\xA4xt"), "string", "t\xC3\xA4xt"},
        {stray, "nil", ""},
    };
    for (const auto& c : cases)
    {
        LUA::LUAVM vm;
        RecordingCallback callback;
        callback.FAnswer = c.answer;
        ASSERT_TRUE(vm.registerFunction(&callback, "answer"));
        std::string result;
        ASSERT_TRUE(vm.oneShotFunction("return type(answer()) .. '|' .. select('#', answer()) .. '|' .. tostring(answer())", result));
        // An empty text in the table marks the nil cases, where Lua's `tostring` gives "nil". The
        // answer 7 thus yields `number|1|7`, and the default answer `nil|1|nil`.
        const std::string shown = c.text[0] ? c.text : "nil";
        EXPECT_EQ(result, std::string(c.luaType) + "|1|" + shown) << c.luaType;
    }
}

// A name can be taken only once: the second registration returns false and changes nothing. To
// swap a callback, unregister the name first.
TEST(LUAVM, RegisterTwiceKeepsTheFirstCallback)
{
    LUA::LUAVM vm;
    RecordingCallback first;
    RecordingCallback second;
    first.FAnswer = LuaTest::stringValue("first");
    ASSERT_TRUE(vm.registerFunction(&first, "f"));
    EXPECT_FALSE(vm.registerFunction(&second, "f"));
    std::string result;
    ASSERT_TRUE(vm.oneShotFunction("return f()", result));
    EXPECT_EQ(result, "first");
    EXPECT_TRUE(second.FCalls.empty());
}

// Unregistering removes the global and also cuts off the Lua function itself, since scripts may
// have stored it under another name. Calling such a copy is no error; it gives an empty result.
// The name is then free to be registered again.
TEST(LUAVM, UnregisterClearsTheGlobal)
{
    LUA::LUAVM vm;
    RecordingCallback callback;
    ASSERT_TRUE(vm.registerFunction(&callback, "f"));
    std::string result;
    ASSERT_TRUE(vm.oneShotFunction("kept = f; return 1", result));
    EXPECT_TRUE(vm.unregisterFunction("f"));
    EXPECT_FALSE(vm.unregisterFunction("f"));
    EXPECT_FALSE(vm.unregisterFunction("never"));
    ASSERT_TRUE(vm.oneShotFunction("return type(f)", result));
    EXPECT_EQ(result, "nil");
    // A closure kept by a script no longer reaches the callback.
    ASSERT_TRUE(vm.oneShotFunction("return kept()", result));
    EXPECT_EQ(result, "");
    EXPECT_EQ(callback.FCalls.size(), 0u);
    EXPECT_TRUE(vm.registerFunction(&callback, "f"));
}

// A reset drops script globals and registered callbacks alike, so callbacks must be registered
// again afterwards. Both `type` calls give "nil", which joined read "nilnil".
TEST(LUAVM, ResetGivesAFreshState)
{
    LUA::LUAVM vm;
    RecordingCallback callback;
    ASSERT_TRUE(vm.registerFunction(&callback, "f"));
    std::string result;
    ASSERT_TRUE(vm.oneShotFunction("answer = 42", result));
    vm.reset();
    ASSERT_TRUE(vm.hasState());
    ASSERT_TRUE(vm.oneShotFunction("return type(f) .. type(answer)", result));
    EXPECT_EQ(result, "nilnil");
    EXPECT_TRUE(vm.registerFunction(&callback, "f"));
}

// Arguments are passed as texts, and at most one result comes back, turned into text by the same
// rules as for one-shot code. A missing function is a failed call with Lua's message, not an
// exception.
TEST(LUAVM, CallFunctionPassesTextsAndReturnsOneResult)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        bool succeeds;
        const char* result;
    };
    const Case cases[] = {
        {"join", {"a", "b"}, true, "a+b"},
        {"join", {"1", "2"}, true, "1+2"},
        {"count", {"x", "y", "z"}, true, "3"},
        {"nothing", {}, true, ""},
        {"table", {}, true, ""},
        {"fails", {}, false, "[string \"?\"]:5: inside"},
        {"missing", {}, false, "attempt to call a nil value"},
    };
    LUA::LUAVM vm;
    ASSERT_TRUE(loadText(vm, "function join(a, b) return a .. '+' .. b end\n"
                             "function count(...) return select('#', ...) end\n"
                             "function nothing() end\n"
                             "function table() return {} end\n"
                             "function fails() error('inside') end\n"));
    for (const auto& c : cases)
    {
        ScopedLogCapture log;
        std::string result = "before";
        EXPECT_EQ(vm.callFunction(c.name, c.arguments, result), c.succeeds) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(vm.stackHeight(), 0) << c.name;
        EXPECT_EQ(log.contains("Error calling lua function Name="), !c.succeeds) << c.name;
    }
}

TEST(LUAVM, DescriptionNamesTheCallbacks)
{
    LUA::LUAVM vm;
    RecordingCallback callback;
    ASSERT_TRUE(vm.registerFunction(&callback, "expand"));
    const std::string text = Log::describeToString(vm);
    EXPECT_NE(text.find("LUAVM"), std::string::npos) << text;
    EXPECT_NE(text.find("Callbacks="), std::string::npos) << text;
    EXPECT_NE(text.find("expand"), std::string::npos) << text;
}

// The callback is entered from a coroutine, not from the main Lua thread, and calls back into the
// same VM. The inner run also redefines `oneShotFunction` while the outer one is still running,
// which must not disturb it. `nested('x', 2)` has two arguments, so the inner code returns "inner
// 2", which travels out through the yield.
TEST(LUAVM, CallbacksMayRunFurtherCodeFromInsideACoroutine)
{
    LUA::LUAVM vm;
    RecordingCallback callback;
    callback.FAction = [&](LUA::LUAValue& result, const std::vector<LUA::LUAValue>& arguments) {
        std::string inner;
        vm.oneShotFunction("return 'inner ' .. " + std::to_string(arguments.size()), inner);
        result = LuaTest::stringValue(inner);
    };
    ASSERT_TRUE(vm.registerFunction(&callback, "nested"));
    std::string result;
    ASSERT_TRUE(vm.oneShotFunction("local co = coroutine.wrap(function(a) local r = nested(a, 2) coroutine.yield(r) end)\n"
                                   "return co('x')",
                                   result));
    EXPECT_EQ(result, "inner 2");
    EXPECT_EQ(vm.stackHeight(), 0);
}

// A callback runs with Lua frames below it, so `reset` must be refused there: `kept` still holds
// "yes" afterwards. Unregistering does take effect, even for the function now running, and leaves
// `selfish` nil. The C++ exception becomes an ordinary Lua error with position, callback name and
// `what()` text.
TEST(LUAVM, CallbacksCannotPullTheStateAway)
{
    LUA::LUAVM vm;
    RecordingCallback callback;
    callback.FAction = [&](LUA::LUAValue&, const std::vector<LUA::LUAValue>&) {
        vm.reset();
        vm.unregisterFunction("selfish");
        throw std::runtime_error("gone");
    };
    ASSERT_TRUE(vm.registerFunction(&callback, "selfish"));
    ScopedLogCapture log;
    std::string result;
    EXPECT_FALSE(vm.oneShotFunction("kept = 'yes' return selfish()", result));
    EXPECT_EQ(result, "[string \"?\"]:2: callback selfish failed: gone");
    EXPECT_TRUE(log.contains("refused while Lua code runs"));
    ASSERT_TRUE(vm.oneShotFunction("return kept .. type(selfish)", result));
    EXPECT_EQ(result, "yesnil");
}
