#pragma once

#include <functional>

namespace TestSupport
{

// Runs a real wx event loop (timers, paints, posted calls) until the
// condition holds or the time is up; whether it held.
bool runEventLoopUntil(const std::function<bool()>& done, int timeoutMilliseconds);
void runEventLoopFor(int milliseconds);

} // namespace TestSupport
