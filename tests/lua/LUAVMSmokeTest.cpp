/*
 * Runs one Lua expression and checks the text it returns.
 */
#include "lua/LUAVM.h"
#include <gtest/gtest.h>
TEST(LUAVMSmoke, Runs)
{
    LUA::LUAVM vm;
    std::string result;
    EXPECT_TRUE(vm.oneShotFunction("return 1+1", result));
    EXPECT_EQ(result, "2");
}
