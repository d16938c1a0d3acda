/*
 * Asks hasValue before value, so a missing path gives null, as a missing controller, OEM data or
 * root does.
 */
#include "app/gui/OptionalOEMValue.h"

#include "app/KIVController.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"

const OEMValue* optionalOEMValue(const std::string& path)
{
    const OEMRoot* oem = applicationController ? applicationController->oem() : nullptr;
    if (!oem || !oem->root() || !oem->root()->hasValue(path))
        return nullptr;
    return oem->root()->value(path);
}
