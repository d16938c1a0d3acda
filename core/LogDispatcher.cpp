#include "core/LogDispatcher.h"

#include "core/LogDispatcherDebugString.h"
#include "core/Loggable.h"

namespace Log
{

Level globalMinimumLevel = 0;

std::shared_ptr<LogDispatcher>& globalDispatcher()
{
    // Deliberately never destroyed: objects destroyed at exit may still log.
    static auto* dispatcher =
        new std::shared_ptr<LogDispatcher>(std::make_shared<LogDispatcherDebugString>());
    return *dispatcher;
}

void send(const Loggable& line)
{
    if (!line.FEnabled || line.FLevel < globalMinimumLevel)
        return;
    // A copy keeps the dispatcher alive while it works, even if it is replaced meanwhile.
    const std::shared_ptr<LogDispatcher> dispatcher = globalDispatcher();
    if (dispatcher && line.FLevel >= dispatcher->FMinimumLevel)
        dispatcher->dispatch(line);
}

} // namespace Log
