#include "app/gui/StatusVariables.h"

#include "app/Operation/StartPlan.h"
#include "core/ErrorCodes.h"
#include "core/ToString.h"
#include "translation/VariableSet.h"

#include <cmath>
#include <cstdint>

float boundedProgress(float progress)
{
    if (std::isnan(progress) || progress < 0.0f)
        return 0.0f;
    return progress > 1.0f ? 1.0f : progress;
}

void exportStatusVariables(const Operations::OperationStatus& status, Translation::VariableSet& variables)
{
    // The float product and the double 0.1 are what makes 0.999 read 100
    // and 0.994 read 99.
    const float percent = boundedProgress(status.progress) * 100.0f;
    variables.set("OperationStatusProgressPercent", static_cast<int32_t>(static_cast<double>(percent) + 0.1));
    variables.set("OperationStatusPassIndex", static_cast<uint32_t>(status.passIndex));
    variables.set("OperationStatusUSElapsed", status.elapsedUS);
    variables.set("OperationStatusMSElapsed", status.elapsedUS / 1000);
    variables.set("OperationStatusSecondsElapsed", status.elapsedUS / 1000000);
    variables.set("OperationStatusState", Operations::operationStateName(status.state));
    variables.set("OperationStatusResult", ErrorCodes::resultName(status.result));
    variables.set("OperationStatusCurrentSector", status.currentSector);
    variables.set("OperationStatusIOByteCount", status.ioByteCount);
    // Always set, empty for a run that failed over no file, so that a text
    // can choose its words by the kind.
    variables.set("OperationStatusFile", status.file);
    variables.set("OperationStatusFileKind", status.file.empty() ? std::string() : Utils::toString(status.fileKind));
    variables.set("OperationStatusFileProblem",
                  status.file.empty() ? "" : Operations::fileProblemName(status.fileProblem));
    // Always set: whether the run found another disk at its node, and which.
    variables.set("OperationStatusReplaced", !status.replacedNode.empty());
    variables.set("OperationStatusReplacedNode", status.replacedNode);
    variables.set("OperationStatusReplacedVolumes", status.replacedVolumes);
    // Always set: whether the run found no disk at all at its node, and which.
    variables.set("OperationStatusRemoved", !status.removedNode.empty());
    variables.set("OperationStatusRemovedNode", status.removedNode);
    // Always set: whether it failed at Start because the backup or restore
    // before it could not run, and that one's kind.
    variables.set("OperationStatusGuardLost", status.lostGuardKind >= 0);
    variables.set("OperationStatusGuard", Operations::operationKindName(status.lostGuardKind));
    // What a Start does with it when nothing queued before it bears on it;
    // the queue's own plan replaces these (exportOperationVariables).
    variables.set("OperationStartPlan", Operations::startStepName(status.state == Operations::osPending
                                                                      ? Operations::ssRun
                                                                      : Operations::ssNone));
    variables.set("OperationStartGuard", "");
    // Always set: whether the medium changed during the run, and where.
    variables.set("OperationStatusChanged", !status.changedNode.empty());
    variables.set("OperationStatusChangedNode", status.changedNode);
}
