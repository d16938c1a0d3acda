#pragma once

#include "app/Operation/OperationTypes.h"

namespace Translation
{
class VariableSet;
}

// The progress snapshot as the "OperationStatus…" variables of the report
// and the grids.
void exportStatusVariables(const Operations::OperationStatus& status, Translation::VariableSet& variables);

// Progress as a fraction that drawing and percentages can convert safely:
// NaN gives 0, anything else is clamped to 0..1 (a run over no blocks
// reports 0/0).
float boundedProgress(float progress);
