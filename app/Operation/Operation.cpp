/*
 * Holds what operations have in common: identity, status and the time spent. The status is copied
 * in and out whole under the mutex, so a reader never sees one half written. Time gathers in an
 * accumulator, fed by stretches between startClock and stopClock or by single transfer times.
 */
#include "app/Operation/Operation.h"

#include "core/TimeValues.h"
#include "translation/VariableSet.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace Operations
{

namespace
{

// Ids are never reused within the process, so the counter only grows.
std::string nextOperationId()
{
    static std::atomic<int32_t> counter{0};
    char text[32];
    // The increment yields the new value in one atomic step, so two threads cannot get the same
    // id. The first is ID00001; past 99999 the text just grows longer.
    std::snprintf(text, sizeof(text), "ID%05i", ++counter);
    return text;
}

} // namespace

Operation::Operation(OperationKind kind, const std::string& deviceIdentifier)
    : FKind(kind), FDeviceIdentifier(deviceIdentifier), FId(nextOperationId())
{
}

void Operation::exportVariables(Translation::VariableSet& variables) const
{
    variables.set("OperationName", operationKindName(FKind));
    variables.set("OperationIOType", isWriteKind(FKind) ? "Write" : "Read");
    variables.set("OperationCategory", operationCategoryName(FKind));
    variables.set("OperationPassCount", static_cast<uint32_t>(getPassCount()));
}

OperationStatus Operation::getStatus() const
{
    std::lock_guard<Threads::Mutex> lock(FMutex);
    return FStatus;
}

void Operation::setStatus(const OperationStatus& status)
{
    std::lock_guard<Threads::Mutex> lock(FMutex);
    FStatus = status;
}

// Clears the results of a run, while kind, device and id stay as they were.
void Operation::rearm()
{
    setStatus(OperationStatus{});
    FAccumulatedUS = 0;
    FClockStart = 0;
    FRerunDue = false;
}

uint64_t Operation::nowUS() const
{
    return Utils::monotonicMicroseconds();
}

void Operation::startClock()
{
    FClockStart = nowUS();
}

void Operation::stopClock()
{
    // A start of 0 marks a stopped clock, so a second stop adds nothing.
    if (FClockStart == 0)
        return;
    FAccumulatedUS += nowUS() - FClockStart;
    FClockStart = 0;
}

void Operation::addTransferTime(uint64_t microseconds)
{
    FAccumulatedUS += microseconds;
}

uint64_t Operation::elapsedUS() const
{
    if (FClockStart == 0)
        return FAccumulatedUS;
    return FAccumulatedUS + (nowUS() - FClockStart);
}

float Operation::totalProgress(float passFraction) const
{
    // Passes count from 0 and weigh the same: halfway through pass 1 of 4 gives (1 + 0.5) / 4 =
    // 0.375.
    return (static_cast<float>(getStatus().passIndex) + passFraction) / static_cast<float>(getPassCount());
}

} // namespace Operations
