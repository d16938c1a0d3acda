#include "core/LogDispatcherHold.h"

namespace Log
{

void LogDispatcherHold::dispatch(const Loggable& line)
{
    auto copy = std::make_unique<LoggableCopy>(line);
    std::lock_guard<std::mutex> guard(FLock);
    FLines.push_back(std::move(copy));
}

void LogDispatcherHold::replay(const std::shared_ptr<LogDispatcher>& target)
{
    if (!target)
        return;
    std::lock_guard<std::mutex> guard(FLock);
    for (const auto& line : FLines)
        if (line->FLevel >= target->FMinimumLevel)
            target->dispatch(*line);
}

} // namespace Log
