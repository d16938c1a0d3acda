#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class KIVDevice;

namespace Operations
{

class Operation;

// What the next Start does with an operation of the queue. The worker
// follows it and the rows and the report say it, so that what the window
// tells is what Start does.
enum EStartStep : int32_t
{
    // Finished, or on its way: no Start picks it up again.
    ssNone = 0,
    ssRun = 1,
    // A backup or restore that failed with operations of its device behind
    // it: runs again, before them.
    ssRunAgain = 2,
    // Runs only once the backup or restore before it on its device, which
    // runs again, has succeeded.
    ssAfterGuard = 3,
    // Its device is no longer listed: fails without running.
    ssDeviceGone = 4,
    // The backup or restore before it on its device cannot run: fails
    // without running.
    ssGuardLost = 5,
    // A failed backup or restore whose device is no longer listed: stays
    // failed as it ended; what it held back fails.
    ssStaysFailed = 6,
};

// "None", "Run", "RunAgain" ...: texts choose their words by it.
const char* startStepName(int32_t step);

struct StartStep
{
    Operation* operation = nullptr;
    EStartStep step = ssNone;
    // Its listed device, for the steps that run.
    KIVDevice* device = nullptr;
    // The backup or restore it waits for, or that could not run.
    const Operation* guard = nullptr;
};

// Whether what is done to one operation's device touches the other's data:
// the same device, or a disk and one of its volumes.
bool sharesDevice(const Operation& first, const Operation& second);

// The listed device of an operation, null when it is gone.
using DeviceLookup = std::function<KIVDevice*(const Operation&)>;

// The step of each operation of the queue, which is in id order. A backup
// or restore holds back only the operations of its own device: a failed one
// runs again first while its device is listed, and once its device is gone
// what it held back fails; every other operation runs or, without its
// device, fails.
std::vector<StartStep> planStart(const std::vector<Operation*>& queue, const DeviceLookup& lookup);

} // namespace Operations
