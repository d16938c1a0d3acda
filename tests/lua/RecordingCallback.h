#pragma once

#include "lua/LUACallback.h"

#include <functional>
#include <vector>

namespace LuaTest
{

// Keeps the arguments of every call and answers with `FAnswer`, or runs
// `FAction` instead when one is set.
class RecordingCallback : public LUA::LUACallback
{
public:
    void call(LUA::LUAValue& result, const std::vector<LUA::LUAValue>& arguments) override
    {
        FCalls.push_back(arguments);
        if (FAction)
            FAction(result, arguments);
        else
            result = FAnswer;
    }

    std::vector<std::vector<LUA::LUAValue>> FCalls;
    LUA::LUAValue FAnswer;
    std::function<void(LUA::LUAValue&, const std::vector<LUA::LUAValue>&)> FAction;
};

inline LUA::LUAValue integerValue(int32_t number)
{
    LUA::LUAValue value;
    value.FKind = LUA::LUAValueKind::Integer;
    value.FInteger = number;
    return value;
}

inline LUA::LUAValue stringValue(const std::string& text)
{
    LUA::LUAValue value;
    value.FKind = LUA::LUAValueKind::String;
    value.FString = text;
    return value;
}

} // namespace LuaTest
