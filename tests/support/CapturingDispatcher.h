#pragma once

#include "core/LogDispatcher.h"
#include "core/Loggable.h"

#include <memory>
#include <string>
#include <vector>

namespace TestSupport
{

// Takes the global dispatcher's place for the life of the object and keeps
// every line (message and object text) for the test to read.
class CapturingDispatcher : public Log::LogDispatcher
{
public:
    struct Line
    {
        Log::Level level;
        std::string function;
        std::string object;
        std::string message;
    };

    void dispatch(const Log::Loggable& line) override
    {
        FLines.push_back({line.FLevel, line.FFunction ? line.FFunction : "", line.objectText(), line.messageText()});
    }
    void flush() override {}

    std::vector<Line> FLines;

    bool contains(const std::string& text) const
    {
        for (const auto& line : FLines)
            if (line.message.find(text) != std::string::npos)
                return true;
        return false;
    }
};

class ScopedLogCapture
{
public:
    ScopedLogCapture() : FSaved(Log::globalDispatcher()), FCapture(std::make_shared<CapturingDispatcher>())
    {
        Log::globalDispatcher() = FCapture;
    }
    ~ScopedLogCapture() { Log::globalDispatcher() = FSaved; }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    const std::vector<CapturingDispatcher::Line>& lines() const { return FCapture->FLines; }
    bool contains(const std::string& text) const { return FCapture->contains(text); }

private:
    std::shared_ptr<Log::LogDispatcher> FSaved;
    std::shared_ptr<CapturingDispatcher> FCapture;
};

} // namespace TestSupport
