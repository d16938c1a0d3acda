/*
 * Runs Lua text and calls Lua globals on one interpreter state, turning Lua errors into return
 * values and log lines. Operations that run code or store a global go through guarded, whose Entry
 * sets the locale, refills the budget at the outermost level and cleans up at the end. The work
 * itself happens in C functions started by lua_cpcall, which receive a struct by pointer and write
 * statuses and texts back into it. FState is null when no state could be created or a broken one
 * was dropped, so these operations check it before they enter.
 */
#include "lua/LUAVM.h"

#include "core/Log.h"
#include "core/ObjectDescriber.h"
#include "core/Streams.h"
#include "lua/CNumericLocaleScope.h"
#include "lua/LuaSandbox.h"
#include "lua/LuaText.h"

#include <lua.hpp>

namespace LUA
{

namespace
{

// A chunk loaded from memory and run, inside lua_cpcall.
struct ChunkRun
{
    ChunkRun(const char* chunk, size_t length, const char* chunkName = nullptr)
        : data(chunk), size(length), name(chunkName)
    {
    }

    // Borrowed, not copied: the caller's buffer and name must outlive the run.
    const char* data;
    size_t size;
    const char* name; // as luaL_loadbuffer takes it: "=text" names it text

    // -1 marks a step that was not reached; runChunkProtected uses it to tell where lua_cpcall
    // stopped.
    int32_t loadStatus = -1;
    int32_t runStatus = -1;
    std::string message;
};

// lua_cpcall passes its pointer as a light userdata at index 1 and discards whatever the function
// returns, so the outcome leaves through the struct.
int runChunk(lua_State* state)
{
    auto& run = *static_cast<ChunkRun*>(lua_touserdata(state, 1));
    run.loadStatus = luaL_loadbuffer(state, run.data, run.size, run.name);
    if (run.loadStatus == 0)
        run.runStatus = lua_pcall(state, 0, 0, 0);
    // Either failing step leaves its error message on top of the stack; it must be copied out
    // before this function returns and the stack is unwound.
    if (run.loadStatus != 0 || run.runStatus != 0)
        run.message = textOf(state, -1);
    return 0;
}

// Stack: the global's name, then the arguments. The lookup runs inside the
// protected call too: a metatable on the globals can raise an error or loop.
int callNamedGlobal(lua_State* state)
{
    // With a name and two arguments the stack goes from (name, a, b) to (name, a, b, function),
    // and lua_replace then moves the function into slot 1. That leaves (function, a, b), so
    // lua_gettop - 1 gives the 2 arguments lua_call expects.
    lua_pushvalue(state, 1);
    lua_gettable(state, LUA_GLOBALSINDEX);
    lua_replace(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    return 1;
}

// One call's input and outcome. The name and arguments are references, so the caller's objects
// must live until the call is over; text holds the result or the error message.
struct GlobalCall
{
    GlobalCall(const std::string& global, const std::vector<std::string>& values) : name(global), arguments(values) {}

    const std::string& name;
    const std::vector<std::string>& arguments;
    int32_t callStatus = -1;
    std::string text;
};

int runGlobalCall(lua_State* state)
{
    auto& call = *static_cast<GlobalCall*>(lua_touserdata(state, 1));
    // A C function starts with only LUA_MINSTACK (20) free slots. The call needs one for
    // callNamedGlobal, one for the name and one per argument; if the stack cannot grow, the error
    // raised here ends in lua_cpcall.
    luaL_checkstack(state, static_cast<int>(call.arguments.size()) + 2, "too many arguments");
    lua_pushcfunction(state, &callNamedGlobal);
    lua_pushlstring(state, call.name.data(), call.name.size());
    for (const std::string& argument : call.arguments)
        lua_pushlstring(state, argument.data(), argument.size());
    // The name counts as an argument, hence the + 1. One result is requested, so exactly one value
    // is on top afterwards: the result, nil when the function returned nothing, or the error
    // message.
    call.callStatus = lua_pcall(state, static_cast<int>(call.arguments.size()) + 1, 1, 0);
    call.text = textOf(state, -1);
    return 0;
}

struct GlobalStore
{
    // Becomes the closure's first upvalue, from which dispatch recovers the LUAVM.
    void* vm;
    const std::string& name;
    lua_CFunction function; // null: clear the global
};

int runGlobalStore(lua_State* state)
{
    auto& store = *static_cast<GlobalStore*>(lua_touserdata(state, 1));
    if (store.function)
    {
        // The push order fixes the upvalue numbers dispatch reads: 1 is the LUAVM, 2 the name.
        // Carrying the name lets one C function serve all registered callbacks.
        lua_pushlightuserdata(state, store.vm);
        lua_pushlstring(state, store.name.data(), store.name.size());
        lua_pushcclosure(state, store.function, 2);
    }
    else
    {
        lua_pushnil(state);
    }
    // lua_settable wants the key below the value, but the value was pushed first, so the name is
    // moved under it. The store honours metatables and may therefore raise an error, which is why
    // it runs under lua_cpcall.
    lua_pushlstring(state, store.name.data(), store.name.size());
    lua_insert(state, -2);
    lua_settable(state, LUA_GLOBALSINDEX);
    return 0;
}

// A collection can raise an error, for instance from a __gc metamethod, so it too needs a
// protected call around it.
int collectAll(lua_State* state)
{
    lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}

// Loads and runs `run` under lua_cpcall; the stack ends as it began. A
// failure of lua_cpcall itself counts against the step it stopped in.
void runChunkProtected(lua_State* state, ChunkRun& run)
{
    const int height = lua_gettop(state);
    const int status = lua_cpcall(state, &runChunk, &run);
    if (status != 0)
    {
        // A message that runChunk already copied is closer to the cause and is kept.
        if (run.message.empty())
            run.message = textOf(state, -1);
        // If memory runs out before runChunk starts, loadStatus is still -1 and the failure counts
        // as a load error. After a successful load it counts as a run error, even if the script
        // itself had finished with 0.
        if (run.loadStatus == -1)
            run.loadStatus = status;
        else if (run.loadStatus == 0 && run.runStatus <= 0)
            run.runStatus = status;
    }
    lua_settop(state, height);
}

} // namespace

// One public operation's stay in the state: the "C" locale, the budget of the
// outermost entry, and the clean-up when it ends.
class LUAVM::Entry
{
public:
    explicit Entry(LUAVM& vm) : FVM(vm)
    {
        // An entry made from a callback draws on the budget of the one around it. While a
        // SharedBudget lives the refill is skipped as well, so successive entries use up the same
        // remainder.
        if (FVM.FEntryDepth++ == 0)
        {
            if (FVM.FBudgetShares == 0)
                FVM.FBudget.refill();
            FVM.FEntryFailed = false;
        }
    }
    ~Entry()
    {
        // Nested entries must leave the state alone, because Lua frames further out are still
        // running on it.
        if (--FVM.FEntryDepth != 0)
            return;
        // No replacement is created here: operations fail for want of a state until reset makes a
        // new one.
        if (FVM.FDropState)
        {
            FVM.FDropState = false;
            FVM.closeState();
            FVM.FCallbacks.clear();
        }
        else if (FVM.FEntryFailed)
        {
            FVM.collectAfterFailure();
        }
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

private:
    // Members are destroyed after the destructor's body, so closing the state and collecting still
    // happen under the "C" locale.
    CNumericLocaleScope FLocale;
    LUAVM& FVM;
};

LUAVM::SharedBudget::SharedBudget(LUAVM& vm) : FVM(vm)
{
    // Inside an entry the budget is that entry's already.
    if (FVM.FBudgetShares++ == 0 && FVM.FEntryDepth == 0)
        FVM.FBudget.refill();
}

LUAVM::SharedBudget::~SharedBudget()
{
    // Nothing is refilled here; the next outermost entry does that once the count is back at zero.
    --FVM.FBudgetShares;
}

LUAVM::LUAVM()
{
    // No Entry is opened here, so the locale has to be set separately.
    CNumericLocaleScope locale;
    createState();
}

LUAVM::~LUAVM()
{
    CNumericLocaleScope locale;
    closeState();
    FCallbacks.clear();
}

void LUAVM::reset()
{
    if (FEntryDepth > 0)
    {
        // A callback would pull the state from under the code that called it.
        LOG_OBJECT(Log::levError, "LUA::LUAVM::reset") << "refused while Lua code runs";
        return;
    }
    CNumericLocaleScope locale;
    closeState();
    createState();
    if (FState)
        FCallbacks.clear();
}

void LUAVM::createState()
{
    // The account must be at zero before lua_newstate, which already allocates through it.
    FMemory.FHeld = 0;
    // `this` becomes the allocator's user pointer, and countHook gets the LUAVM back from there
    // through lua_getallocf.
    lua_State* state = lua_newstate(&LUAVM::allocateForState, this);
    if (!state)
    {
        LOG_OBJECT(Log::levError, "LUA::LUAVM::createState") << "cannot create a Lua state";
        return;
    }
    lua_atpanic(state, &LUAVM::panic);
    // luaL_openlibs calls Lua unprotected, where an error would reach the panic handler.
    const int status = lua_cpcall(state, &openSandboxedLibraries, nullptr);
    if (status != 0)
    {
        // Copied first, because lua_close frees the Lua string.
        const std::string message = textOf(state, -1);
        lua_close(state);
        LOG_OBJECT(Log::levError, "LUA::LUAVM::createState")
            << "cannot open the Lua libraries: " << Log::Key("Error") << message;
        return;
    }
    // The hook is set after the libraries are open, so opening them does not draw on the budget.
    // FState comes last: only a complete state becomes visible to the other methods.
    lua_sethook(state, &LUAVM::countHook, LUA_MASKCOUNT, InstructionBudget::hookStep);
    FState = state;
}

void LUAVM::closeState()
{
    if (!FState)
        return;
    lua_State* state = FState;
    // Cleared before lua_close, so that anything run during closing finds no state to enter.
    FState = nullptr;
    lua_close(state);
}

void LUAVM::collectAfterFailure()
{
    if (!FState)
        return;
    // A failure at the memory cap leaves no room even for the protected
    // call's closure: lend the collection a little above the cap.
    const int height = lua_gettop(FState);
    FMemory.FCap = memoryCap + collectionReserve;
    lua_cpcall(FState, &collectAll, nullptr);
    FMemory.FCap = memoryCap;
    // The collection's status is ignored; this only removes the message a failed one would leave.
    lua_settop(FState, height);
}

bool LUAVM::guarded(const char* function, const std::function<bool()>& body)
{
    Entry entry(*this);
    bool succeeded = false;
    try
    {
        succeeded = body();
    }
    catch (const std::string& text)
    {
        // The panic handler's text: an error escaped every protected call.
        LOG_OBJECT(Log::levError, function)
            << "Lua error outside a protected call; the state is dropped: " << Log::Key("Error") << text;
        // Closing is left to the outermost Entry, since this may be a nested one.
        FDropState = true;
    }
    // Also reached after a caught panic, where succeeded is still false. A failed nested entry
    // sets the flag for the outermost one too, so a collection follows even if that one succeeds.
    if (!succeeded)
        FEntryFailed = true;
    return succeeded;
}

bool LUAVM::loadCode(Utils::RandomAccessStream& stream, const std::string& chunkName, std::string* error)
{
    // Returns false in every case, so a caller can log, fill `error` and leave in one statement.
    const auto fail = [this, error](const char* what, const std::string& reason) {
        LOG_OBJECT(Log::levError, "LUA::LUAVM::loadCode") << what << Log::Key("Error") << reason;
        if (error)
            *error = reason;
        return false;
    };
    if (error)
        error->clear();
    if (!FState)
    {
        if (error)
            *error = "no Lua state";
        return false;
    }
    const int64_t size = stream.size();
    if (size == 0)
        return true;
    // A script beyond the memory cap could not be parsed within it anyway;
    // refusing it spares reading gigabytes into memory.
    if (size < 0 || static_cast<uint64_t>(size) > memoryCap)
        return fail("Error loading lua buffer: ", "unusable stream size " + std::to_string(size));
    const auto count = static_cast<uint32_t>(size);
    std::string buffer(count, '\0');
    // Stays 0 when the seek fails, so that case is reported below as a short read.
    uint32_t got = 0;
    if (stream.seek(0, Utils::seekFromBegin) == 0)
        got = stream.read(buffer.data(), count);

    LOG_OBJECT(Log::levDebug, "LUA::LUAVM::loadCode") << "Loading lua source.";
    if (got != count)
        return fail("Error loading lua buffer: ",
                    "read " + std::to_string(got) + " of " + std::to_string(count) + " bytes");
    // luaL_loadbuffer takes bytecode as readily as source, so this test has to come before the
    // load.
    if (isPrecompiledChunk(buffer.data(), buffer.size()))
        return fail("Error loading lua buffer: ", "precompiled chunks are refused");

    const std::string name = "=" + chunkName;
    const bool ran = guarded("LUA::LUAVM::loadCode", [&] {
        ChunkRun run{buffer.data(), buffer.size(), chunkName.empty() ? nullptr : name.c_str()};
        runChunkProtected(FState, run);
        if (run.loadStatus != 0)
            return fail("Error loading lua buffer: ", run.message);
        if (run.runStatus != 0)
            return fail("Error executing lua buffer: ", run.message);
        return true;
    });
    // The guard has logged an error that escaped every protected call.
    if (!ran && error && error->empty())
        *error = "Lua error outside a protected call";
    return ran;
}

// Needs a state and an open entry, which both callers provide through guarded. `result` is
// overwritten on failure too, with the error message.
bool LUAVM::callGlobal(const std::string& name, const std::vector<std::string>& arguments, std::string& result,
                       int32_t& status)
{
    const int height = lua_gettop(FState);
    GlobalCall call{name, arguments};
    const int cpcallStatus = lua_cpcall(FState, &runGlobalCall, &call);
    // An error outside the inner lua_pcall replaces whatever runGlobalCall had recorded.
    if (cpcallStatus != 0)
    {
        call.callStatus = cpcallStatus;
        call.text = textOf(FState, -1);
    }
    lua_settop(FState, height);
    result = call.text;
    status = call.callStatus;
    return status == 0;
}

bool LUAVM::oneShotFunction(const std::string& code, std::string& result)
{
    if (!FState)
        return false;
    const std::string definition = "function oneShotFunction()\n" + code + "\nend\n";
    return guarded("LUA::LUAVM::oneShotFunction", [&] {
        ChunkRun run{definition.data(), definition.size()};
        runChunkProtected(FState, run);
        if (run.loadStatus != 0)
        {
            LOG_OBJECT(Log::levError, "LUA::LUAVM::oneShotFunction")
                << "Error loading lua buffer " << Log::Key("FuncDef") << definition << Log::sep << Log::Key("Error")
                << run.message;
            return false;
        }
        // Running the chunk only assigns the global; the body of `code` first runs in callGlobal
        // below.
        if (run.runStatus != 0)
        {
            LOG_OBJECT(Log::levError, "LUA::LUAVM::oneShotFunction")
                << "Error executing lua buffer " << Log::Key("FuncDef") << definition << Log::sep
                << Log::Key("Error") << run.message;
            return false;
        }

        int32_t callStatus = 0;
        const bool called = callGlobal("oneShotFunction", {}, result, callStatus);
        if (!called)
            LOG_OBJECT(Log::levError, "LUA::LUAVM::oneShotFunction")
                << "Lua result " << Log::Key("Err") << callStatus << Log::sep << Log::Key("RetVal") << result
                << Log::sep << Log::Key("FuncDef") << definition;
        return called;
    });
}

bool LUAVM::storeGlobal(const char* function, const std::string& name, bool clear)
{
    return guarded(function, [&] {
        const int height = lua_gettop(FState);
        GlobalStore store{this, name, clear ? nullptr : &LUAVM::dispatch};
        const int status = lua_cpcall(FState, &runGlobalStore, &store);
        const std::string message = status != 0 ? textOf(FState, -1) : std::string();
        lua_settop(FState, height);
        if (status != 0)
            LOG_OBJECT(Log::levError, function)
                << "cannot " << (clear ? "clear" : "set") << " the Lua global " << Log::Key("Name") << name
                << Log::sep << Log::Key("Error") << message;
        return status == 0;
    });
}

bool LUAVM::registerFunction(LUACallback* callback, const std::string& name)
{
    if (FCallbacks.count(name) != 0 || !FState)
        return false;
    if (!storeGlobal("LUA::LUAVM::registerFunction", name, false))
        return false;
    // Added only after the global is set, so a failed store leaves the name free. The pointer is
    // not owned: the callback must outlive its registration.
    FCallbacks.emplace(name, callback);
    return true;
}

bool LUAVM::unregisterFunction(const std::string& name)
{
    // Forgotten first: from here on the closure answers nil, whatever happens
    // to the global, so the callback may go away.
    if (FCallbacks.erase(name) == 0)
        return false;
    if (!FState)
        return true;
    return storeGlobal("LUA::LUAVM::unregisterFunction", name, true);
}

bool LUAVM::callFunction(const std::string& name, const std::vector<std::string>& arguments, std::string& result)
{
    if (!FState)
        return false;
    return guarded("LUA::LUAVM::callFunction", [&] {
        int32_t status = 0;
        const bool called = callGlobal(name, arguments, result, status);
        if (!called)
            LOG_OBJECT(Log::levError, "LUA::LUAVM::callFunction")
                << "Error calling lua function " << Log::Key("Name") << name << Log::sep << Log::Key("Err")
                << status << Log::sep << Log::Key("Error") << result;
        return called;
    });
}

int32_t LUAVM::stackHeight() const
{
    return FState ? lua_gettop(FState) : -1;
}

void* LUAVM::allocateForState(void* vm, void* block, size_t oldSize, size_t newSize)
{
    return allocate(static_cast<LUAVM*>(vm)->FMemory, block, oldSize, newSize);
}

// Lua 5.1 exits the program when a panic handler returns, so this one throws instead. guarded
// catches exactly this type, std::string.
int LUAVM::panic(lua_State* state)
{
    std::string text = textOf(state, -1);
    throw text.empty() ? std::string("unprotected Lua error") : text;
}

void LUAVM::describe(ObjectDescriber& d) const
{
    d.field("FState", static_cast<const void*>(FState));
    d.field("FCallbacks", FCallbacks);
}

} // namespace LUA
