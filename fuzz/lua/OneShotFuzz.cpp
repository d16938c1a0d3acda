// Any code of a translated text runs in the host and ends: no crash, no hang
// beyond the instruction budget, no memory beyond the cap, and the next text
// still runs.

#include "lua/LUAVM.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LUA::LUAVM vm;
    const std::string code(reinterpret_cast<const char*>(data), size);
    std::string result;
    vm.oneShotFunction(code, result);
    if (vm.stackHeight() != 0 || vm.memoryHeld() > LUA::LUAVM::memoryCap + LUA::LUAVM::collectionReserve)
        std::abort();
    if (!vm.oneShotFunction("return 1 + 1", result) || result != "2")
    {
        // A script may have replaced the globals a later text relies on; a
        // fresh state must work.
        vm.reset();
        if (!vm.oneShotFunction("return 1 + 1", result) || result != "2")
            std::abort();
    }
    return 0;
}
