#pragma once

#include <cstddef>

struct lua_State;

namespace LUA
{

// Opens the standard libraries in their standard order, then withholds what
// reaches outside the state or past its limits: debug, io, dofile, loadfile,
// newproxy, string.dump, os.exit/execute/remove/rename/tmpname/setlocale,
// package.loadlib and every searcher of require but package.preload; load and
// loadstring refuse precompiled chunks. A lua_CFunction for lua_cpcall.
int openSandboxedLibraries(lua_State* state);

// Whether Lua would take `data` as a precompiled chunk (its first byte is the
// escape that starts the binary signature). Lua 5.1 does not verify bytecode.
bool isPrecompiledChunk(const char* data, size_t size);

} // namespace LUA
