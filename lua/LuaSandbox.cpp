#include "lua/LuaSandbox.h"

#include "lua/LuaAllocator.h"

#include <initializer_list>
#include <lua.hpp>

namespace LUA
{

namespace
{

constexpr const char* refusedMessage = "precompiled chunks are refused";

void clearField(lua_State* state, int table, const char* name)
{
    lua_pushnil(state);
    lua_setfield(state, table, name);
}

// Clears the fields of the global table `library` (which must exist).
void clearLibraryFields(lua_State* state, const char* library, std::initializer_list<const char*> names)
{
    lua_getglobal(state, library);
    const int table = lua_gettop(state);
    for (const char* name : names)
        clearField(state, table, name);
    lua_pop(state, 1);
}

// Leaves only the first searcher (package.preload): the others load Lua files
// and shared objects through package.path and package.cpath, whose defaults
// start with the current folder.
void keepOnlyPreloadSearcher(lua_State* state)
{
    lua_getglobal(state, "package");
    lua_getfield(state, -1, "loaders");
    const int count = static_cast<int>(lua_objlen(state, -1));
    for (int index = count; index > 1; --index)
    {
        lua_pushnil(state);
        lua_rawseti(state, -2, index);
    }
    lua_pop(state, 2);
}

void withholdModule(lua_State* state, const char* name)
{
    clearField(state, LUA_GLOBALSINDEX, name);
    lua_getglobal(state, "package");
    lua_getfield(state, -1, "loaded");
    clearField(state, lua_gettop(state), name);
    lua_pop(state, 2);
}

// The answer of load and loadstring: the function, or nil and the message.
int loadAnswer(lua_State* state, int status)
{
    if (status == 0)
        return 1;
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
}

int refusingLoadstring(lua_State* state)
{
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    const char* chunkName = luaL_optstring(state, 2, text);
    if (isPrecompiledChunk(text, length))
    {
        lua_pushnil(state);
        lua_pushstring(state, refusedMessage);
        return 2;
    }
    return loadAnswer(state, luaL_loadbuffer(state, text, length, chunkName));
}

struct PieceReader
{
    bool first = true;
};

// Asks the function in slot 1 for the next piece and keeps it alive in slot 3.
const char* readPiece(lua_State* state, void* data, size_t* size)
{
    auto& reader = *static_cast<PieceReader*>(data);
    luaL_checkstack(state, 2, "too many nested functions");
    lua_pushvalue(state, 1);
    lua_call(state, 0, 1);
    if (lua_isnil(state, -1))
    {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(state, -1))
        luaL_error(state, "reader function must return a string");
    lua_replace(state, 3);
    const char* piece = lua_tolstring(state, 3, size);
    // An empty piece ends the chunk, so the first non-empty one starts it.
    if (reader.first && *size > 0)
    {
        reader.first = false;
        if (isPrecompiledChunk(piece, *size))
            luaL_error(state, "%s", refusedMessage);
    }
    return piece;
}

int refusingLoad(lua_State* state)
{
    const char* chunkName = luaL_optstring(state, 2, "=(load)");
    luaL_checktype(state, 1, LUA_TFUNCTION);
    lua_settop(state, 3); // the function, the name and the slot of the current piece
    PieceReader reader;
    return loadAnswer(state, lua_load(state, &readPiece, &reader, chunkName));
}

// xpcall with the handler called after the unwinding, not from inside the
// error: an error raised by the count hook leaves hooks off until a protected
// call catches it, so a handler run there could loop unbudgeted. Without the
// debug library a handler cannot look at the failed frames anyway.
int xpcallAfterUnwinding(lua_State* state)
{
    luaL_checkany(state, 2);
    lua_settop(state, 2);
    lua_insert(state, 1); // the handler under the function
    if (lua_pcall(state, 0, LUA_MULTRET, 0) == 0)
    {
        lua_pushboolean(state, 1);
        lua_replace(state, 1);
        return lua_gettop(state);
    }
    // Stack: the handler, the error. The handler's own failure gives its message.
    lua_pcall(state, 1, 1, 0);
    lua_pushboolean(state, 0);
    lua_insert(state, -2);
    return 2;
}

// string.rep runs its count in one C loop, out of the hook's reach: with an
// empty text it allocates nothing and spins through up to 2^31 rounds. An
// empty result is answered at once; a result beyond the memory cap fails at
// once, as Lua would after filling the cap.
int boundedRep(lua_State* state)
{
    size_t length = 0;
    luaL_checklstring(state, 1, &length);
    const lua_Number count = luaL_checknumber(state, 2);
    if (length == 0 || !(count >= 1))
    {
        lua_pushliteral(state, "");
        return 1;
    }
    if (count * static_cast<lua_Number>(length) > static_cast<lua_Number>(stateMemoryCap))
        luaL_error(state, "not enough memory");
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    return 1;
}

} // namespace

bool isPrecompiledChunk(const char* data, size_t size)
{
    return size > 0 && data[0] == LUA_SIGNATURE[0];
}

int openSandboxedLibraries(lua_State* state)
{
    luaL_openlibs(state);

    // debug can switch the hook off; io blocks on standard input and writes
    // files; newproxy's finalisers run with hooks off.
    withholdModule(state, "debug");
    withholdModule(state, "io");
    for (const char* name : {"dofile", "loadfile", "newproxy"})
        clearField(state, LUA_GLOBALSINDEX, name);
    clearLibraryFields(state, "os", {"exit", "execute", "remove", "rename", "tmpname", "setlocale"});
    clearLibraryFields(state, "string", {"dump"});
    clearLibraryFields(state, "package", {"loadlib"});
    keepOnlyPreloadSearcher(state);

    lua_register(state, "loadstring", &refusingLoadstring);
    lua_register(state, "load", &refusingLoad);
    lua_register(state, "xpcall", &xpcallAfterUnwinding);

    lua_getglobal(state, "string");
    lua_getfield(state, -1, "rep");
    lua_pushcclosure(state, &boundedRep, 1);
    lua_setfield(state, -2, "rep");
    lua_pop(state, 1);
    return 0;
}

} // namespace LUA
