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
    exportStatusVariables(operation.getStatus(), variables);
    return device;
}
