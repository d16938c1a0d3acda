#pragma once

#include "lua/InstructionBudget.h"
#include "lua/LUACallback.h"
#include "lua/LuaAllocator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct lua_State;
struct lua_Debug;
class ObjectDescriber;

namespace Utils
{
class RandomAccessStream;
}

namespace LUA
{

// One Lua 5.1 interpreter for the code of translated texts. Scripts come from
// language files and, through variables, from device texts: each entry runs
// protected, under an instruction budget and a memory cap, with the functions
// that reach outside the state withheld, and ends with an error text instead
// of hanging or ending the program.
class LUAVM
{
public:
    // The most memory one state may hold.
    static constexpr uint64_t memoryCap = stateMemoryCap;
    // What the collection after a failed entry may use beyond the cap.
    static constexpr uint64_t collectionReserve = 64u * 1024u;

    // While one lives, every entry shares one instruction budget, as nested
    // entries do: for a caller that runs many pieces of code on behalf of one
    // request, which must not take a full budget each.
    class SharedBudget
    {
    public:
        explicit SharedBudget(LUAVM& vm);
        ~SharedBudget();
        SharedBudget(const SharedBudget&) = delete;
        SharedBudget& operator=(const SharedBudget&) = delete;

    private:
        LUAVM& FVM;
    };

    LUAVM();
    ~LUAVM();
    LUAVM(const LUAVM&) = delete;
    LUAVM& operator=(const LUAVM&) = delete;

    // A fresh state: every global, script and registered function is gone.
    // Refused (logged) from inside a callback, while Lua code runs.
    void reset();

    // Loads the stream's whole content as one chunk and runs it. True for an
    // empty stream (nothing runs); false without a state, on a short read, for
    // a precompiled chunk, and on a load or run error (logged). Lua's messages
    // about the chunk begin with `chunkName` and the line ("functions.lua:3:
    // ..."; "[string "?"]" without a name); `error`, when given, receives
    // the logged reason of a failure.
    bool loadCode(Utils::RandomAccessStream& stream, const std::string& chunkName = std::string(),
                  std::string* error = nullptr);

    // Runs `code` as the body of the global function oneShotFunction and
    // stores its result as text (strings as they are, numbers in Lua's form,
    // anything else empty), or the error message when it failed while running.
    // A load error leaves `result` untouched.
    bool oneShotFunction(const std::string& code, std::string& result);

    // Makes `callback` the global Lua function `name`. False when the name is
    // registered already, or when the global cannot be set.
    bool registerFunction(LUACallback* callback, const std::string& name);
    // False when `name` is not registered, or when its global cannot be
    // cleared (the callback is forgotten either way).
    bool unregisterFunction(const std::string& name);

    // Calls the global function `name` with the texts as string arguments.
    // `result` gets the string or number returned ("" for anything else), or
    // the error message.
    bool callFunction(const std::string& name, const std::vector<std::string>& arguments, std::string& result);

    bool hasState() const { return FState != nullptr; }
    // The instruction budget of the running entry or share is gone.
    bool budgetSpent() const { return FBudget.spent(); }
    // The Lua stack's height, -1 without a state.
    int32_t stackHeight() const;
    // What the state holds from the heap now.
    uint64_t memoryHeld() const { return FMemory.FHeld; }

    void describe(ObjectDescriber& d) const;

private:
    class Entry;

    void createState();
    void closeState();
    // Runs `body` as one entry; a panic inside it is logged under `function`
    // and drops the state when the outermost entry ends.
    bool guarded(const char* function, const std::function<bool()>& body);
    bool callGlobal(const std::string& name, const std::vector<std::string>& arguments, std::string& result,
                    int32_t& status);
    // Sets the global `name` to a dispatching closure, or to nil.
    bool storeGlobal(const char* function, const std::string& name, bool clear);
    void collectAfterFailure();

    static void* allocateForState(void* vm, void* block, size_t oldSize, size_t newSize);
    static int panic(lua_State* state);
    static void countHook(lua_State* state, lua_Debug* debug);
    static int dispatch(lua_State* state);

    lua_State* FState = nullptr;
    std::map<std::string, LUACallback*> FCallbacks;
    MemoryAccount FMemory{0, memoryCap};
    InstructionBudget FBudget;
    int32_t FEntryDepth = 0;
    int32_t FBudgetShares = 0;
    bool FEntryFailed = false;
    bool FDropState = false;
};

} // namespace LUA
