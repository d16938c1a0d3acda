#include "lua/LuaText.h"

#include <cstdio>
#include <lua.hpp>

namespace LUA
{

std::string textOf(lua_State* state, int index)
{
    switch (lua_type(state, index))
    {
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        return std::string(text, length);
    }
    case LUA_TNUMBER:
    {
        // lua_tolstring would convert in place, which allocates inside the
        // state and may raise a memory error where nothing protects it.
        char text[LUAI_MAXNUMBER2STR + 1];
        std::snprintf(text, sizeof(text), LUA_NUMBER_FMT, static_cast<double>(lua_tonumber(state, index)));
        return text;
    }
    default:
        return std::string();
    }
}

} // namespace LUA
