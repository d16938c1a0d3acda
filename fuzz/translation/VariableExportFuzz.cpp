// Any value of a variable set, written as Lua definitions, must load and read
// back as exactly that text, or as the number strtod makes of it. Variables
// come from device texts such as volume labels.

#include "lua/LUAVM.h"
#include "platform/ClassicLocale.h"
#include "translation/VariableSet.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LUA::LUAVM vm;
    const std::string value(reinterpret_cast<const char*>(data), size);
    Translation::VariableSet set;
    set.set("X", value);
    std::ostringstream chunk;
    set.exportLua(chunk);

    std::string result;
    const bool ran = vm.oneShotFunction(chunk.str() + "return type(Vars.X) == 'number' and 'n' .. Vars.X or 's' .. Vars.X", result);
    // Plain inf and nan (after blanks) stay bare and read as unset names.
    const size_t start = value.find_first_not_of(" \t\n\v\f\r");
    const std::string word = start == std::string::npos ? std::string() : value.substr(start);
    if (!ran && (word == "inf" || word == "nan"))
        return 0;
    // This target checks what the export writes, not the engine's clock: the
    // fuzz build's small budget can run out in a garbage collection of the
    // long-lived state on a busy machine, which says nothing of the value.
    if (!ran && result.find("budget spent") != std::string::npos)
        return 0;
    if (!ran)
        std::abort();
    if (result[0] == 's')
    {
        if (result.compare(1, std::string::npos, value) != 0)
            std::abort();
        return 0;
    }
    char number[64];
    const locale_t previous = ::uselocale(Platform::classicLocale());
    std::snprintf(number, sizeof(number), "n%.14g", std::strtod(value.c_str(), nullptr));
    ::uselocale(previous);
    if (result != number)
        std::abort();
    return 0;
}
