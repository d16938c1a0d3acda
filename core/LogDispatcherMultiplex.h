#pragma once

#include "core/LogDispatcher.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Log
{

// Hands each line to its members in the order they were added. A member must
// not log from its dispatch: the lock held here is not recursive.
class LogDispatcherMultiplex : public LogDispatcher
{
public:
    void dispatch(const Loggable& line) override;
    void flush() override;

    // A dispatcher already listed is not added again.
    void add(const std::shared_ptr<LogDispatcher>& member);
    // A dispatcher that is not listed changes nothing.
    void remove(const std::shared_ptr<LogDispatcher>& member);

private:
    std::mutex FLock;
    std::vector<std::shared_ptr<LogDispatcher>> FMembers;
};

} // namespace Log
