#pragma once

#include <locale.h>

namespace LUA
{

// Puts the calling thread under the "C" locale while Lua runs: Lua writes and
// reads numbers with sprintf and strtod, which a decimal comma would break.
// The caller's thread locale comes back on every way out.
class CNumericLocaleScope
{
public:
    CNumericLocaleScope();
    ~CNumericLocaleScope();
    CNumericLocaleScope(const CNumericLocaleScope&) = delete;
    CNumericLocaleScope& operator=(const CNumericLocaleScope&) = delete;

private:
    locale_t FPrevious;
};

} // namespace LUA
