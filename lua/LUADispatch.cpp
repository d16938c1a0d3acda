#include "lua/LUAVM.h"

#include <exception>
#include <lua.hpp>

namespace LUA
{

namespace
{

std::vector<LUAValue> argumentsOf(lua_State* state)
{
    const int count = lua_gettop(state);
    std::vector<LUAValue> arguments;
    arguments.reserve(static_cast<size_t>(count));
    for (int index = 1; index <= count; ++index)
    {
        if (lua_isnumber(state, index))
        {
            arguments.push_back(valueFromNumber(static_cast<double>(lua_tonumber(state, index))));
        }
        else if (lua_type(state, index) == LUA_TSTRING)
        {
            size_t length = 0;
            const char* text = lua_tolstring(state, index, &length);
            LUAValue value;
            value.FKind = LUAValueKind::String;
            value.FString.assign(text, length);
            arguments.push_back(std::move(value));
        }
        else
        {
            arguments.emplace_back();
        }
    }
    return arguments;
}

void pushValue(lua_State* state, const LUAValue& value)
{
    switch (value.FKind)
    {
    case LUAValueKind::Integer:
        lua_pushnumber(state, static_cast<lua_Number>(value.FInteger));
        break;
    case LUAValueKind::Float:
        lua_pushnumber(state, static_cast<lua_Number>(value.FFloat));
        break;
    case LUAValueKind::String:
        lua_pushlstring(state, value.FString.data(), value.FString.size());
        break;
    default:
        lua_pushnil(state);
        break;
    }
}

// Raises a Lua error with `text`, prefixed with the calling Lua code's place.
int raiseError(lua_State* state, const std::string& text)
{
    luaL_where(state, 1);
    lua_pushlstring(state, text.data(), text.size());
    lua_concat(state, 2);
    return lua_error(state);
}

} // namespace

int LUAVM::dispatch(lua_State* state)
{
    auto* vm = static_cast<LUAVM*>(lua_touserdata(state, lua_upvalueindex(1)));
    size_t length = 0;
    const char* text = lua_tolstring(state, lua_upvalueindex(2), &length);
    // The callback may unregister itself: nothing of the map is used after the call.
    const std::string name(text, length);
    const auto found = vm->FCallbacks.find(name);
    if (found == vm->FCallbacks.end())
    {
        lua_pushnil(state);
        return 1;
    }
    LUACallback* callback = found->second;

    const std::vector<LUAValue> arguments = argumentsOf(state);
    LUAValue result;
    // An exception must not cross the Lua frames above: the C++ build of Lua
    // would turn it into an error without a message.
    std::string failure;
    bool threw = true;
    try
    {
        callback->call(result, arguments);
        threw = false;
    }
    catch (const std::exception& error)
    {
        failure = error.what();
    }
    catch (const std::string& text)
    {
        failure = text;
    }
    catch (...)
    {
        failure = "unknown exception";
    }
    if (threw)
        return raiseError(state, "callback " + name + " failed: " + failure);

    pushValue(state, result);
    return 1;
}

void LUAVM::countHook(lua_State* state, lua_Debug*)
{
    void* vm = nullptr;
    lua_getallocf(state, &vm);
    InstructionBudget& budget = static_cast<LUAVM*>(vm)->FBudget;
    const int step = lua_gethookcount(state);
    if (budget.spend(step))
    {
        if (step != InstructionBudget::hookStep)
            lua_sethook(state, &LUAVM::countHook, LUA_MASKCOUNT, InstructionBudget::hookStep);
        return;
    }
    // From now on every instruction of this thread fails, so an error caught
    // by pcall inside the script cannot buy more time.
    lua_sethook(state, &LUAVM::countHook, LUA_MASKCOUNT, 1);
    luaL_where(state, 0);
    lua_pushstring(state, budget.timeSpent() ? "time budget spent" : "instruction budget spent");
    lua_concat(state, 2);
    lua_error(state);
}

} // namespace LUA
