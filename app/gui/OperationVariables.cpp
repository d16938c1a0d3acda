#include "app/gui/OperationVariables.h"

#include "app/KIVController.h"
#include "app/gui/StatusVariables.h"
#include "translation/VariableSet.h"

KIVDevice* exportOperationVariables(const Operations::Operation& operation, Translation::VariableSet& variables)
{
    operation.exportVariables(variables);
    KIVDevice* device = app().findKnownDevice(operation.getDeviceIdentifier());
    if (device)
        device->exportVariables(variables);
    else
        operation.getDeviceDescription().exportVariables(variables);
    variables.set("DeviceListed", device != nullptr);
    // Once it is not: whether another disk goes by its node now, or none.
    variables.set("DeviceNodeTaken", !device && operation.nodeListsAnotherDevice());
    exportStatusVariables(operation.getStatus(), variables);
    // What the next Start does with it, as the worker will: the row and the
    // report tell the same.
    const Operations::StartStep next = app().getOperationManager().nextStart(operation);
    variables.replace("OperationStartPlan", Operations::startStepName(next.step));
    variables.replace("OperationStartGuard", next.guard ? Operations::operationKindName(next.guard->getKind()) : "");
    return device;
}
