#pragma once

#include <string>

struct lua_State;

namespace LUA
{

// The value at `index` as text the way lua_tostring gives it (strings as they
// are, numbers as "%.14g"), without touching the state; anything else is "".
std::string textOf(lua_State* state, int index);

} // namespace LUA
