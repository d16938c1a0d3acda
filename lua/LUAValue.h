#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace LUA
{

enum class LUAValueKind : int32_t
{
    Nil = 0,
    String = 1,
    Integer = 2,
    Float = 3,
};

// One value passed between Lua and a native callback. Only the field of the
// kind is meaningful; the others stay empty or zero.
struct LUAValue
{
    LUAValueKind FKind = LUAValueKind::Nil;
    std::string FString;
    int32_t FInteger = 0;
    float FFloat = 0.0f;
};

// A Lua number as a callback sees it: Integer when it lies within 0.01 of its
// truncation (clamped to the int32 range), else Float (beyond the float range
// it is an infinity).
LUAValue valueFromNumber(double number);

} // namespace LUA
