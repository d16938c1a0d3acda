#pragma once

#include "core/ErrorCodes.h"
#include "core/RegularFile.h"

#include <cstdint>
#include <string>

namespace Operations
{

// Plain signed values so that a kind or state read from anywhere can be named.
enum OperationKind : int32_t
{
    okDiagnosticSequentialRead = 0,
    okDiagnosticRandomRead = 1,
    okDiagnosticButterflyRead = 2,
    okDiagnosticSequentialWrite = 3,
    okDiagnosticRandomWrite = 4,
    okDiagnosticButterflyWrite = 5,
    okBenchmarkSequentialRead = 6,
    okBenchmarkRandomRead = 7,
    okBenchmarkButterflyRead = 8,
    okBenchmarkSequentialWrite = 9,
    okBenchmarkRandomWrite = 10,
    okBenchmarkButterflyWrite = 11,
    okRepairBackup = 12,
    okRepairWipe = 13,
    okRepairFormat = 14,
    okRepairRestore = 15,
};

enum OperationState : int32_t
{
    osPending = 0,
    osInitializing = 1,
    osRunning = 2,
    osFinalizing = 3,
    osCompleted = 4,
    osFailed = 5,
};

// Why a file the run needed could not be used.
enum FileProblem : int32_t
{
    fpNone = 0,
    // Something other than a regular file stands at its path (the kind says what).
    fpNotRegular = 1,
    // Nothing stands at its path.
    fpMissing = 2,
    // The folder it lies in is missing, or a part of its path is no folder.
    fpFolderMissing = 3,
    // The system refused access to it or to a folder on its path.
    fpNoAccess = 4,
    // An image larger than the device it is copied onto.
    fpTooLarge = 5,
    // An image smaller than the device: it ends early.
    fpTooSmall = 6,
    // Reading it failed.
    fpReadError = 7,
    // Anything else; the debug log has the system's words.
    fpOther = 8,
};

// The progress snapshot: written and read only as a whole.
struct OperationStatus
{
    float progress = 0.0f;
    int32_t passIndex = 0;
    uint64_t elapsedUS = 0;
    OperationState state = osPending;
    ErrorCodes::EResult result = ErrorCodes::resOK;
    uint64_t currentSector = 0;
    uint64_t ioByteCount = 0;
    // A failure over a file the run needed, which the result alone cannot
    // tell (an image that is a FIFO, or missing): the file's path, what stood
    // there and why it could not be used, for the row and the report to name.
    // Empty when it is no such failure.
    std::string file;
    Files::EFileKind fileKind = Files::fkMissing;
    FileProblem fileProblem = fpNone;
    // The node at which the run found another disk than the one it was
    // queued for (replaced since): nothing was read or written. Empty
    // otherwise.
    std::string replacedNode;
    // Set with replacedNode when the disk there is the one chosen but its
    // volumes are not those it had when a write of the whole disk was
    // queued (repartitioned since).
    bool replacedVolumes = false;
    // The node at which the run found no disk or medium at all (removed or
    // taken out since it was queued): nothing was read or written. Empty
    // otherwise.
    std::string removedNode;
    // Failed at Start without running: the backup or restore of that kind,
    // queued before it on its device, could not run, so the data it would
    // work on are not safe. -1 otherwise.
    int32_t lostGuardKind = -1;
    // The node whose medium changed under the descriptor the run held (a
    // card changed, a loop device given another file or remapped): the run
    // stopped there, and what it read or wrote is not the chosen device's.
    // Empty otherwise.
    std::string changedNode;
};

// The empty text for a value outside the table.
const char* operationKindName(int32_t kind);
const char* operationStateName(int32_t state);
const char* operationCategoryName(int32_t kind);
// "Missing", "NoAccess" ...: texts choose their words by it.
const char* fileProblemName(int32_t problem);

// Anything not known to only read counts as writing, unknown values included.
bool isWriteKind(int32_t kind);
bool isBenchmarkKind(int32_t kind);
bool isDiagnosticKind(int32_t kind);
bool isRepairKind(int32_t kind);
// The sequential and butterfly benchmarks start their range at the start
// position; the random ones always start at block 0, the diagnostics cover the
// whole device.
bool usesStartPosition(int32_t kind);
// A backup or restore: what is queued behind one works on data that is safe
// only once it has succeeded, so nothing behind it runs before that.
bool isSafeguardKind(int32_t kind);

} // namespace Operations
