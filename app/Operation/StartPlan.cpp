/*
 * Works out in advance what a start will do with each queued operation. planStart walks the queue
 * once and fills two lists on the way: the failed backups and restores that run again, and those
 * that cannot. Later pending operations are checked against both through guardOf, so an operation
 * is held back only by entries queued before it.
 */
#include "app/Operation/StartPlan.h"

#include "app/Operation/Operation.h"
#include "devices/Linux/DiskSequence.h"

#include <array>

namespace Operations
{

namespace
{

// Indexed by the value of EStartStep: the order here must follow the enum.
constexpr std::array<const char*, 7> stepNames = {"None",        "Run",       "RunAgain",   "AfterGuard",
                                                  "DeviceGone", "GuardLost", "StaysFailed"};

const Operation* guardOf(const std::vector<const Operation*>& guards, const Operation& operation)
{
    for (const Operation* guard : guards)
        if (sharesDevice(*guard, operation))
            return guard;
    return nullptr;
}

} // namespace

const char* startStepName(int32_t step)
{
    if (step < 0 || static_cast<size_t>(step) >= stepNames.size())
        return "";
    return stepNames[static_cast<size_t>(step)];
}

bool sharesDevice(const Operation& first, const Operation& second)
{
    return Devices::Linux::identifiersOverlap(first.getDeviceIdentifier(), second.getDeviceIdentifier());
}

std::vector<StartStep> planStart(const std::vector<Operation*>& queue, const DeviceLookup& lookup)
{
    std::vector<StartStep> plan;
    plan.reserve(queue.size());
    // The backups and restores that run again first, and those that cannot.
    std::vector<const Operation*> rerunning;
    // Operations that fail join this list too, so a loss can spread: a volume's backup is lost,
    // the backup of its whole disk fails with it, and then an operation on the disk's other volume
    // fails behind the disk.
    std::vector<const Operation*> lost;
    for (Operation* operation : queue)
    {
        StartStep step{operation};
        const bool rerun = operation->isRerunDue();
        if (operation->staysFailed())
        {
            step.step = ssStaysFailed;
            lost.push_back(operation);
            plan.push_back(step);
            continue;
        }
        // Neither list takes a finished or running operation, so a backup that succeeded holds
        // nothing back.
        if (!rerun && operation->getStatus().state != osPending)
        {
            plan.push_back(step);
            continue;
        }
        // Lost guards are tested before the missing device: an operation with both troubles
        // becomes ssGuardLost and names its guard.
        KIVDevice* device = lookup(*operation);
        if (rerun)
        {
            step.step = device ? ssRunAgain : ssStaysFailed;
            (device ? rerunning : lost).push_back(operation);
        }
        else if ((step.guard = guardOf(lost, *operation)))
            step.step = ssGuardLost;
        else if (!device)
            step.step = ssDeviceGone;
        else if ((step.guard = guardOf(rerunning, *operation)))
            step.step = ssAfterGuard;
        else
            step.step = ssRun;
        // A backup or restore that fails at Start guards nothing any more:
        // what was queued behind it on its device fails with it.
        if ((step.step == ssGuardLost || step.step == ssDeviceGone) && isSafeguardKind(operation->getKind()))
            lost.push_back(operation);
        if (step.step == ssRun || step.step == ssRunAgain || step.step == ssAfterGuard)
            step.device = device;
        plan.push_back(step);
    }
    return plan;
}

} // namespace Operations
