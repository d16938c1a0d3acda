#pragma once

#include "core/LogDispatcher.h"
#include "core/LoggableCopy.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Log
{

// Keeps a copy of every line it is given, without a bound, so that lines
// logged before the log file is known can be written to it later.
class LogDispatcherHold : public LogDispatcher
{
public:
    void dispatch(const Loggable& line) override;
    void flush() override {}

    // Hands every held line at or above the target's minimum level to the
    // target, oldest first. The lines stay held.
    void replay(const std::shared_ptr<LogDispatcher>& target);

private:
    std::mutex FLock;
    std::vector<std::unique_ptr<LoggableCopy>> FLines;
};

} // namespace Log
