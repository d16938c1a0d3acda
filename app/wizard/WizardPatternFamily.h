#pragma once

#include "app/Operation/OperationTypes.h"

class KIVDevice;

namespace Operations
{
class Operation;
class OperationPatternIO;
} // namespace Operations

namespace Wizard
{

// The pattern operation of a benchmark or diagnostic kind on the device (its
// identifier; none without a device); null for any other kind.
Operations::OperationPatternIO* makePatternOperation(Operations::OperationKind kind, const KIVDevice* device);
// The four parameters the pages edit.
void copyPatternParameters(const Operations::Operation& from, Operations::Operation& to);

} // namespace Wizard
