#pragma once

#include <wx/string.h>

#include <cstdint>

class KIVDevice;

namespace Operations
{
class Operation;
class OperationPatternIO;
} // namespace Operations

namespace Wizard
{

// The Int32 under "Settings/OperationDefaults/" + name; -1 for a value of
// another type and, with an error line naming the path, for a missing one.
int32_t operationDefault(const char* name);

// The translation of "Wizard.CheckFailed." + reason with the device's and the
// operation's variables.
wxString checkFailedMessage(const char* reason, const KIVDevice* device, const Operations::Operation& operation);

// Empty when the pattern run can be queued: 1 to 1024 blocks per request; a
// benchmark's time limit not negative, its data limit at least 1 MB and its
// start a fraction in [0, 1); and a range holding at least one request on a
// ready device.
wxString checkPatternOperation(const Operations::OperationPatternIO& operation, const KIVDevice* device);

} // namespace Wizard
