#pragma once

#include "core/LogLevel.h"

#include <memory>

namespace Log
{

class Loggable;

// Receives finished lines. Whoever hands a line over checks the minimum level.
class LogDispatcher
{
public:
    virtual ~LogDispatcher() = default;
    virtual void dispatch(const Loggable& line) = 0;
    virtual void flush() = 0;

    Level FMinimumLevel = 0;
};

// Lines below this level are not even built.
extern Level globalMinimumLevel;

// The process-wide dispatcher. It exists from the first log call on (whatever
// the order of static initialisation) and is never destroyed, so lines logged
// during static destruction are still delivered.
std::shared_ptr<LogDispatcher>& globalDispatcher();

// Hands the line to the global dispatcher when it is enabled and its level
// passes both minimums.
void send(const Loggable& line);

} // namespace Log
