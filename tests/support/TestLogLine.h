#pragma once

#include "core/Loggable.h"

#include <string>

namespace TestSupport
{

// A finished line with fixed texts, to hand to dispatchers directly.
class TestLogLine : public Log::Loggable
{
public:
    TestLogLine(Log::Level level, std::string message, std::string object = "this=[Global:]")
        : Loggable("Test::line", "tests/Test.cpp", 7, level), FObject(std::move(object)), FMessage(std::move(message))
    {
    }
    std::string objectText() const override { return FObject; }
    std::string messageText() const override { return FMessage; }

private:
    std::string FObject;
    std::string FMessage;
};

} // namespace TestSupport
