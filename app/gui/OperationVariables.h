#pragma once

class KIVDevice;

namespace Operations
{
class Operation;
}

namespace Translation
{
class VariableSet;
}

// The variables an operation's row and report entry are made from: the
// operation's own, its device's and its status. The device's are the listed
// wrapper's while the device is listed; once it is not (gone, or replaced by
// another disk under its name), those kept from when the operation was
// queued, so that the texts name the device the figures came from.
// "DeviceListed" tells which. "OperationStartPlan" says what the next
// Start does with it (and "OperationStartGuard" the kind of the backup or
// restore it waits for or lost). The listed wrapper, or null.
KIVDevice* exportOperationVariables(const Operations::Operation& operation, Translation::VariableSet& variables);
