#include "core/LogDispatcherMultiplex.h"

#include "core/LogDispatcherHold.h"
#include "core/Loggable.h"

#include <algorithm>

namespace Log
{

void LogDispatcherMultiplex::dispatch(const Loggable& line)
{
    std::lock_guard<std::mutex> guard(FLock);
    for (const auto& listed : FMembers)
    {
        const std::shared_ptr<LogDispatcher> member = listed;
        if (line.FLevel >= member->FMinimumLevel)
            member->dispatch(line);
    }
}

void LogDispatcherMultiplex::flush()
{
    std::lock_guard<std::mutex> guard(FLock);
    for (const auto& listed : FMembers)
    {
        const std::shared_ptr<LogDispatcher> member = listed;
        member->flush();
    }
}

void LogDispatcherMultiplex::add(const std::shared_ptr<LogDispatcher>& member)
{
    if (!member)
        return;
    std::lock_guard<std::mutex> guard(FLock);
    if (std::find(FMembers.begin(), FMembers.end(), member) == FMembers.end())
        FMembers.push_back(member);
}

void LogDispatcherMultiplex::remove(const std::shared_ptr<LogDispatcher>& member)
{
    std::lock_guard<std::mutex> guard(FLock);
    const auto found = std::find(FMembers.begin(), FMembers.end(), member);
    if (found != FMembers.end())
        FMembers.erase(found);
}

void LogDispatcherMultiplex::handOver(const std::shared_ptr<LogDispatcherHold>& held,
                                      const std::shared_ptr<LogDispatcher>& next)
{
    if (!next)
        return;
    // The lock order is the one dispatch takes: the list, then a member.
    std::lock_guard<std::mutex> guard(FLock);
    if (held)
    {
        held->replay(next);
        const auto found = std::find(FMembers.begin(), FMembers.end(), held);
        if (found != FMembers.end())
            FMembers.erase(found);
    }
    if (std::find(FMembers.begin(), FMembers.end(), next) == FMembers.end())
        FMembers.push_back(next);
}

} // namespace Log
