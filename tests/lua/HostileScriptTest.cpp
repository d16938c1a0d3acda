/*
 * Runs Lua scripts that loop, exhaust memory or reach for removed functions through LUA::LUAVM,
 * and checks that the host gets an error back and can go on using the interpreter. Most tests go
 * through oneShotFunction, which defines a global Lua function of that name around the given text,
 * calls it and hands back its result or the error text. Others enter through loadCode,
 * registerFunction, callFunction and callbacks that throw or call the interpreter again. Two tests
 * cover how nested or grouped entries draw on one budget. A stack height of 0 after a failure
 * shows that nothing was left behind on the Lua stack.
 */
#include "lua/LUAVM.h"

#include "RecordingCallback.h"
#include "core/FileSystem.h"
#include "core/PointerRandomAccessStream.h"
#include "tests/support/CapturingDispatcher.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

using LuaTest::RecordingCallback;
using TestSupport::ScopedLogCapture;

namespace
{

struct HostileCase
{
    const char* what;
    // Becomes the body of oneShotFunction, so a return in it supplies the call's result.
    const char* code;
    const char* message; // part of the error text; "" for an empty one, null for any
};

// Each of these must end as a failed call with an error text, and the next
// call on the same interpreter must work. Nothing here is timed: a hang is
// caught by the test runner's timeout.
const HostileCase hostileCases[] = {
    {"endless loop", "while true do end", "budget spent"},
    {"pcall in a loop", "while true do pcall(function() while true do end end) end", "budget spent"},
    {"error handler loop", "while true do xpcall(function() while true do end end, function() while true do end end) end",
     "budget spent"},
    {"coroutine", "local co = coroutine.wrap(function() while true do end end) co()", "budget spent"},
    {"coroutines in a loop",
     "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
     "budget spent"},
    {"errors caught in a loop", "while true do pcall(nosuch) end", "budget spent"},
    {"syntax errors in a loop", "while true do loadstring('x x') end", "budget spent"},
    {"long scans in a loop", "local s = string.rep('x', 2^23) while true do s:find('y', 1, true) end", "time budget spent"},
    {"endless recursion", "local function f() return 1 + f() end return f()", "stack overflow"},
    {"huge string", "return string.rep('x', 2^30)", "not enough memory"},
    {"string just under the cap", "return #string.rep('xy', 2^24 - 1)", "not enough memory"},
    {"empty text repeated", "local s = string.rep('', 2^31 - 1) error(#s .. ' ' .. #('a'):rep(-1) .. ' ' .. ('ab'):rep(3))",
     "0 0 ababab"},
    {"growing table", "local t = {} local i = 0 while true do i = i + 1 t[i] = tostring(i) .. 'padding padding' end",
     nullptr},
    {"error with a table", "error({})", ""},
    {"os.exit", "os.exit(3)", "attempt to call field 'exit' (a nil value)"},
    {"os.execute", "os.execute('true')", "attempt to call field 'execute' (a nil value)"},
    {"os.remove", "os.remove('/tmp/x')", "attempt to call field 'remove' (a nil value)"},
    {"os.setlocale", "os.setlocale('de_DE.UTF-8')", "attempt to call field 'setlocale' (a nil value)"},
    {"io.read", "return io.read()", "attempt to index global 'io' (a nil value)"},
    {"io through require", "return require('io').read()", "module 'io' not found"},
    {"debug.sethook then a loop", "debug.sethook() while true do end", "attempt to index global 'debug' (a nil value)"},
    {"debug through package.loaded", "package.loaded.debug.sethook()", "attempt to index field 'debug' (a nil value)"},
    {"newproxy", "local p = newproxy(true)", "attempt to call global 'newproxy' (a nil value)"},
    {"dofile", "dofile('/etc/passwd')", "attempt to call global 'dofile' (a nil value)"},
    {"loadfile", "loadfile('/etc/passwd')", "attempt to call global 'loadfile' (a nil value)"},
    {"string.dump", "return string.dump(print)", "attempt to call field 'dump' (a nil value)"},
    {"package.loadlib", "package.loadlib('libc.so.6', 'exit')", "attempt to call field 'loadlib' (a nil value)"},
    {"binary chunk through loadstring", "assert(loadstring('\\27Lua\\81\\0\\1\\4\\8\\4\\8\\0'))", "precompiled chunks are refused"},
    {"binary chunk through load",
     "local sent = false\n"
     "assert(load(function() if sent then return nil end sent = true return '\\27Lua\\81' end))",
     "precompiled chunks are refused"},
};

} // namespace

TEST(LUAVMHostile, EachScriptEndsWithAnErrorAndTheNextCallWorks)
{
    // One interpreter serves the whole table, so a case also meets whatever the failures before it
    // left behind.
    LUA::LUAVM vm;
    for (const auto& c : hostileCases)
    {
        // A fresh capture for each case, so that the count of one line below belongs to this
        // script alone.
        ScopedLogCapture log;
        // A marker that the call has to overwrite; it shows that an error text was delivered even
        // where the table leaves the wording open.
        std::string result = "before";
        EXPECT_FALSE(vm.oneShotFunction(c.code, result)) << c.what;
        if (!c.message)
        {
            EXPECT_NE(result, "before") << c.what;
            EXPECT_FALSE(result.empty()) << c.what;
        }
        else if (!*c.message)
        {
            // error({}) raises a table, which has no text of its own, so the result must be
            // emptied and not keep the marker.
            EXPECT_EQ(result, "") << c.what;
        }
        else
        {
            // A part is enough, because Lua may put the chunk name and line in front of the
            // message.
            EXPECT_NE(result.find(c.message), std::string::npos) << c.what << ": " << result;
        }
        ASSERT_EQ(log.lines().size(), 1u) << c.what;
        EXPECT_EQ(log.lines()[0].level, Log::levError) << c.what;
        // The log shows the line break after the function header as the four characters \x0A,
        // hence the doubled backslash here.
        EXPECT_TRUE(log.contains("FuncDef=function oneShotFunction()\\x0A")) << c.what;
        EXPECT_EQ(vm.stackHeight(), 0) << c.what;

        std::string next;
        EXPECT_TRUE(vm.oneShotFunction("local n = 0 for i = 1, 1000 do n = n + i end return n", next)) << c.what;
        // The sum of 1 to 1000 is 1000 * 1001 / 2 = 500500.
        EXPECT_EQ(next, "500500") << c.what;
        // The collection after the failure gave back what the script held
        // (blocks that Lua shrank keep their size: the allocator never shrinks).
        EXPECT_LT(vm.memoryHeld(), LUA::LUAVM::memoryCap / 2) << c.what;
    }
}

TEST(LUAVMHostile, LoadStringStillLoadsSourceText)
{
    LUA::LUAVM vm;
    std::string result;
    ASSERT_TRUE(vm.oneShotFunction("return loadstring('return 6 * 7')()", result));
    EXPECT_EQ(result, "42");
    // load() calls the function until it returns nil, which happens at the missing parts[4]. The
    // pieces join to "return 1+1", so the result is 2.
    const char* pieces = "local parts = {'return ', '1', '+1'} local i = 0\n"
                         "return load(function() i = i + 1 return parts[i] end)()";
    ASSERT_TRUE(vm.oneShotFunction(pieces, result));
    EXPECT_EQ(result, "2");
    // loadstring reports a syntax error as a second return value and does not raise it, so the
    // call itself succeeds and returns the message.
    ASSERT_TRUE(vm.oneShotFunction("local f, message = loadstring('return (') return message", result));
    EXPECT_NE(result.find("unexpected symbol"), std::string::npos) << result;
}

TEST(LUAVMHostile, KeepsTheHarmlessLibraries)
{
    LUA::LUAVM vm;
    std::string result;
    // A function missing from its library would put "nil" into the joined text and break the
    // comparison below.
    ASSERT_TRUE(vm.oneShotFunction("return type(os.date) .. type(os.time) .. type(os.clock) .. type(os.difftime) .. "
                                   "type(os.getenv) .. type(string.format) .. type(table.concat) .. type(math.floor) .. "
                                   "type(coroutine.wrap) .. type(require) .. type(pcall)",
                                   result));
    EXPECT_EQ(result, "functionfunctionfunctionfunctionfunctionfunctionfunctionfunctionfunctionfunctionfunction");
    // require looks into package.preload before it searches for files, so modules supplied by a
    // script itself still load.
    ASSERT_TRUE(vm.oneShotFunction("package.preload.mine = function() return 'loaded' end return require('mine')", result));
    EXPECT_EQ(result, "loaded");
}

TEST(LUAVMHostile, LoadCodeRefusesABinaryChunk)
{
    LUA::LUAVM vm;
    ScopedLogCapture log;
    // The length is given because the chunk contains zero bytes, at which a plain C string would
    // end. Byte 27 followed by "Lua" is the mark by which Lua recognises a precompiled chunk.
    const std::string chunk("\x1bLua\x51\x00\x01\x04\x08\x04\x08\x00", 12);
    Utils::PointerRandomAccessStream stream(chunk.data(), chunk.size());
    EXPECT_FALSE(vm.loadCode(stream));
    EXPECT_TRUE(log.contains("Error loading lua buffer: Error=precompiled chunks are refused"));
}

TEST(LUAVMHostile, RequireFindsNothingInTheCurrentFolder)
{
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kiv-lua-require-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/evil.lua") << "return 'ran evil.lua'";
    std::ofstream(folder + "/evil.so") << "not really a shared object";
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(::chdir(folder.c_str()), 0);

    LUA::LUAVM vm;
    std::string result;
    const bool ran = vm.oneShotFunction("return require('evil')", result);
    std::string cpath;
    // Read while the interpreter is at hand, to show further down that the search paths do name
    // the current folder.
    vm.oneShotFunction("return package.cpath .. ';' .. package.path", cpath);

    // The outcomes are already held in local variables, so the working folder can be restored and
    // the temporary one removed before they are checked. The working folder belongs to the whole
    // process and would otherwise stay changed for later tests.
    EXPECT_EQ(::chdir(previous), 0);
    std::remove((folder + "/evil.lua").c_str());
    std::remove((folder + "/evil.so").c_str());
    ::rmdir(folder.c_str());

    // Without this check the test could pass merely because the paths never led to the folder with
    // the two evil files.
    EXPECT_NE(cpath.find("./?.so"), std::string::npos) << "the default paths name the current folder: " << cpath;
    EXPECT_FALSE(ran);
    EXPECT_NE(result.find("module 'evil' not found"), std::string::npos) << result;
}

TEST(LUAVMHostile, AMetatableOnTheGlobalsCannotHangTheHost)
{
    LUA::LUAVM vm;
    std::string result;
    // Lua consults __newindex and __index only for globals that do not exist yet. From here on,
    // creating a global raises an error and reading an undefined one loops forever.
    ASSERT_TRUE(vm.oneShotFunction("setmetatable(_G, { __newindex = function() error('no new globals') end,\n"
                                   "                   __index = function() while true do end end }) return 'set'",
                                   result));
    EXPECT_EQ(result, "set");

    RecordingCallback callback;
    {
        ScopedLogCapture log;
        // Registering stores a new global "probe", so it runs into __newindex; the error must come
        // back as false and a log line.
        EXPECT_FALSE(vm.registerFunction(&callback, "probe"));
        EXPECT_TRUE(log.contains("no new globals"));
        EXPECT_EQ(vm.stackHeight(), 0);
    }
    {
        ScopedLogCapture log;
        // Looking up the missing function runs the endless __index before anything is called, so
        // the lookup too has to be under the budget.
        EXPECT_FALSE(vm.callFunction("undefinedName", {}, result));
        EXPECT_NE(result.find("budget spent"), std::string::npos) << result;
        EXPECT_EQ(vm.stackHeight(), 0);
    }
    {
        ScopedLogCapture log;
        EXPECT_FALSE(vm.oneShotFunction("return undefinedName", result));
        EXPECT_NE(result.find("budget spent"), std::string::npos) << result;
    }
    // oneShotFunction exists already, so redefining it is a plain store.
    EXPECT_TRUE(vm.oneShotFunction("return 'still works'", result));
    EXPECT_EQ(result, "still works");

    // Without a function of that name yet, the metatable's error comes back.
    vm.reset();
    // The global oneShotFunction is stored before its body runs and sets the metatable. It
    // therefore exists by the next call, whose redefinition does not reach __newindex.
    ASSERT_TRUE(vm.oneShotFunction("setmetatable(_G, { __newindex = function() error('no new globals') end }) return 1",
                                   result));
    ScopedLogCapture log;
    ASSERT_TRUE(vm.oneShotFunction("return 2", result));
    EXPECT_EQ(result, "2");
}

TEST(LUAVMHostile, AThrowingCallbackBecomesALuaError)
{
    LUA::LUAVM vm;
    RecordingCallback callback;
    callback.FAction = [](LUA::LUAValue&, const std::vector<LUA::LUAValue>&) { throw std::runtime_error("disk on fire"); };
    ASSERT_TRUE(vm.registerFunction(&callback, "fragile"));

    ScopedLogCapture log;
    std::string result;
    EXPECT_FALSE(vm.oneShotFunction("return fragile()", result));
    EXPECT_EQ(result, "[string \"?\"]:2: callback fragile failed: disk on fire");
    EXPECT_TRUE(vm.oneShotFunction("local ok, message = pcall(fragile) return message", result));
    // Here the direct caller of fragile is pcall, a C function without a source line, so the
    // message carries no position.
    EXPECT_EQ(result, "callback fragile failed: disk on fire");

    // An int is not a std::exception and offers no what(), so a general text has to stand in for
    // it.
    callback.FAction = [](LUA::LUAValue&, const std::vector<LUA::LUAValue>&) { throw 7; };
    EXPECT_FALSE(vm.oneShotFunction("return fragile()", result));
    EXPECT_NE(result.find("unknown exception"), std::string::npos) << result;
    EXPECT_EQ(vm.stackHeight(), 0);
}

// Checks that a callback entering the interpreter again draws on the budget of the outer call.
// With a full budget for each nested entry, the endless outer loop could keep renewing its
// allowance and would not end.
TEST(LUAVMHostile, NestedEntriesShareOneBudget)
{
    LUA::LUAVM vm;
    RecordingCallback callback;
    int nestedCalls = 0;
    bool nestedFailed = false;
    // Each nested entry runs a bounded loop: alone, every one of them fits,
    // but their sum does not.
    callback.FAction = [&](LUA::LUAValue& result, const std::vector<LUA::LUAValue>&) {
        ++nestedCalls;
        std::string inner;
        // The nested call redefines the global oneShotFunction while the outer one is still
        // running. That does not disturb the outer call, since Lua goes on executing the function
        // it has already entered.
        if (!vm.oneShotFunction("local n = 0 for i = 1, 2000000 do n = n + 1 end return n", inner))
            nestedFailed = true;
        result = LuaTest::stringValue(inner);
    };
    ASSERT_TRUE(vm.registerFunction(&callback, "nested"));

    std::string alone;
    ASSERT_TRUE(vm.oneShotFunction("return nested()", alone));
    EXPECT_EQ(alone, "2000000");

    ScopedLogCapture log;
    std::string result;
    // The call made alone has been counted too, so the count starts over for the loop.
    nestedCalls = 0;
    EXPECT_FALSE(vm.oneShotFunction("while true do nested() end", result));
    EXPECT_TRUE(nestedFailed);
    // A nested call takes 2000000 loop rounds, so the shared budget has to run out after fewer
    // than 100 of them.
    EXPECT_LT(nestedCalls, 100);
    EXPECT_NE(result.find("budget spent"), std::string::npos) << result;
    EXPECT_EQ(vm.stackHeight(), 0);

    // A new entry from outside starts with a full budget, so the same nested call that failed in
    // the loop fits again.
    ASSERT_TRUE(vm.oneShotFunction("return nested()", result));
    EXPECT_EQ(result, "2000000");
}

namespace
{

TEST(HostileScript, EntriesUnderASharedBudgetSpendItTogether)
{
    ScopedLogCapture log;
    LUA::LUAVM vm;
    std::string result;
    {
        // The share lasts as long as this object, so the braces mark which entries spend together.
        LUA::LUAVM::SharedBudget shared(vm);
        EXPECT_FALSE(vm.oneShotFunction("local n = 0 while true do n = n + 1 end", result));
        EXPECT_NE(result.find("instruction budget spent"), std::string::npos) << result;
        EXPECT_TRUE(vm.budgetSpent());
        // Nothing is left for the next entry of the same share: even its
        // definition fails.
        result = "untouched";
        EXPECT_FALSE(vm.oneShotFunction("local n = 0 for i = 1, 5000 do n = n + i end return n", result));
        // The entry fails before its function is called, and in that case the result is left as it
        // was; the reason is found in the log instead.
        EXPECT_EQ(result, "untouched");
        EXPECT_TRUE(log.contains("instruction budget spent"));
    }
    // Outside the share every entry has its own budget again.
    EXPECT_TRUE(vm.oneShotFunction("local n = 0 for i = 1, 5000 do n = n + i end return n", result));
    // The sum of 1 to 5000 is 5000 * 5001 / 2 = 12502500.
    EXPECT_EQ(result, "12502500");
    EXPECT_FALSE(vm.budgetSpent());
    {
        // A second share on the same interpreter starts unspent, and two small entries fit into it
        // one after the other.
        LUA::LUAVM::SharedBudget shared(vm);
        EXPECT_TRUE(vm.oneShotFunction("return 1", result));
        EXPECT_TRUE(vm.oneShotFunction("return 2", result));
        EXPECT_EQ(result, "2");
    }
}

} // namespace
