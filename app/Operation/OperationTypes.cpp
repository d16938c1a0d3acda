/*
 * Turns the numeric kinds, states and file problems of operations into fixed names and sorts the
 * kinds into groups. The name functions share one bounds-checked table lookup, so each table has
 * to follow the order of its enum. The group tests compare against enum constants, some of them as
 * ranges, so they rely on the numbering too.
 */
#include "app/Operation/OperationTypes.h"

#include <array>
#include <cstddef>

namespace Operations
{

namespace
{

// Indexed by OperationKind. An entry missing at the end would not stop the build but leave a null
// pointer there, which nameOf would return as it is.
constexpr std::array<const char*, 16> kindNames = {
    "DiagnosticSequentialRead", "DiagnosticRandomRead",    "DiagnosticButterflyRead",
    "DiagnosticSequentialWrite", "DiagnosticRandomWrite",  "DiagnosticButterflyWrite",
    "BenchmarkSequentialRead",  "BenchmarkRandomRead",     "BenchmarkButterflyRead",
    "BenchmarkSequentialWrite", "BenchmarkRandomWrite",    "BenchmarkButterflyWrite",
    "RepairBackup",             "RepairWipe",              "RepairFormat",
    "RepairRestore",
};

constexpr std::array<const char*, 6> stateNames = {"Pending",    "Initializing", "Running",
                                                   "Finalizing", "Completed",    "Failed"};

// In the order of FileProblem; fpNone has no name.
constexpr std::array<const char*, 9> fileProblemNames = {
    "", "NotRegular", "Missing", "FolderMissing", "NoAccess", "TooLarge", "TooSmall", "ReadError", "Other"};

template <std::size_t N>
const char* nameOf(const std::array<const char*, N>& names, int32_t value)
{
    // The sign is tested before the cast, as -1 would become a huge index; kind 16 is one past its
    // table and gets the empty text too.
    if (value < 0 || static_cast<std::size_t>(value) >= N)
        return "";
    return names[static_cast<std::size_t>(value)];
}

} // namespace

const char* operationKindName(int32_t kind)
{
    return nameOf(kindNames, kind);
}

const char* operationStateName(int32_t state)
{
    return nameOf(stateNames, state);
}

const char* fileProblemName(int32_t problem)
{
    return nameOf(fileProblemNames, problem);
}

const char* operationCategoryName(int32_t kind)
{
    if (isDiagnosticKind(kind))
        return "Diagnostic";
    if (isBenchmarkKind(kind))
        return "Benchmark";
    if (isRepairKind(kind))
        return "Repair";
    return "";
}

bool isWriteKind(int32_t kind)
{
    // A new kind that only reads has to be listed here, or it counts as a write; wipe, format and
    // restore get there through the default.
    switch (kind)
    {
    case okDiagnosticSequentialRead:
    case okDiagnosticRandomRead:
    case okDiagnosticButterflyRead:
    case okBenchmarkSequentialRead:
    case okBenchmarkRandomRead:
    case okBenchmarkButterflyRead:
    case okRepairBackup:
        return false;
    default:
        return true;
    }
}

bool isBenchmarkKind(int32_t kind)
{
    return kind >= okBenchmarkSequentialRead && kind <= okBenchmarkButterflyWrite;
}

bool usesStartPosition(int32_t kind)
{
    // One range does not fit here: the random kinds 7 and 10 lie between the others and have to
    // answer false.
    return kind == okBenchmarkSequentialRead || kind == okBenchmarkButterflyRead ||
           kind == okBenchmarkSequentialWrite || kind == okBenchmarkButterflyWrite;
}

bool isDiagnosticKind(int32_t kind)
{
    return kind >= okDiagnosticSequentialRead && kind <= okDiagnosticButterflyWrite;
}

bool isRepairKind(int32_t kind)
{
    return kind >= okRepairBackup && kind <= okRepairRestore;
}

bool isSafeguardKind(int32_t kind)
{
    return kind == okRepairBackup || kind == okRepairRestore;
}

} // namespace Operations
