/*
 * A single uselocale call both switches the thread's locale and saves the replaced one.
 */
#include "lua/CNumericLocaleScope.h"

#include "platform/ClassicLocale.h"

namespace LUA
{

CNumericLocaleScope::CNumericLocaleScope() : FPrevious(::uselocale(Platform::classicLocale()))
{
}

CNumericLocaleScope::~CNumericLocaleScope()
{
    ::uselocale(FPrevious);
}

} // namespace LUA
