#include "core/UserNotice.h"

#include "core/Log.h"
#include "core/LogDispatcherDebugString.h"

#include <memory>

namespace Log
{

namespace
{

bool logReachesStandardError(Level level)
{
    const std::shared_ptr<LogDispatcher> dispatcher = globalDispatcher();
    return dispatcher && level >= dispatcher->FMinimumLevel &&
           std::dynamic_pointer_cast<LogDispatcherDebugString>(dispatcher) != nullptr;
}

} // namespace

void tellUser(const std::string& text)
{
    writeDebugString(text);
}

void logAndTellUser(Level level, const char* function, const std::string& text)
{
    // A process that keeps no lines of this level (a fuzz target) wants none.
    if (level < globalMinimumLevel)
        return;
    LOG_GLOBAL(level, function) << text;
    if (!logReachesStandardError(level))
        tellUser(text);
}

} // namespace Log
