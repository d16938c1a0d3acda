#pragma once

#include "core/LogDispatcher.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Log
{

class LogDispatcherHold;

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

    // Puts `next` in the place of `held`: the held lines are replayed into
    // `next`, `held` leaves the list and `next` joins it, all under the
    // list's lock, so that a line logged meanwhile on another thread waits
    // and then reaches `next` directly. Every line reaches `next` once: the
    // ones before by the replay, the ones after by dispatch.
    void handOver(const std::shared_ptr<LogDispatcherHold>& held, const std::shared_ptr<LogDispatcher>& next);

private:
    std::mutex FLock;
    std::vector<std::shared_ptr<LogDispatcher>> FMembers;
};

} // namespace Log
