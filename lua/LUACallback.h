#pragma once

#include "lua/LUAValue.h"

#include <vector>

namespace LUA
{

// A native function callable from Lua under a global name (LUAVM::registerFunction).
class LUACallback
{
public:
    virtual ~LUACallback() = default;
    // `result` comes in as Nil; what it holds afterwards is returned to Lua.
    // An exception thrown here becomes a Lua error with its text.
    virtual void call(LUAValue& result, const std::vector<LUAValue>& arguments) = 0;
};

} // namespace LUA
