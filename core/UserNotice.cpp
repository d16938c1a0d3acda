#include "core/UserNotice.h"

#include "core/Log.h"
#include "core/LogDispatcherDebugString.h"

#include <memory>
#include <mutex>
#include <set>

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
    // A file is read again where the design reads it more than once (a hive
    // at each first open): the user hears of it once.
    static std::mutex mutex;
    static std::set<std::string> told;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!told.insert(text).second)
            return;
    }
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
