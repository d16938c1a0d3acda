/*
 * Reads the integer defaults for new operations and decides whether a pattern operation can be
 * queued. The two halves meet at -1: operationDefault returns it when it has no usable value, and
 * checkPatternOperation rejects it as a block count or as a benchmark's time or data limit. A
 * failed check comes back as a translated message, an accepted operation as an empty string.
 */
#include "app/wizard/WizardChecks.h"

#include "app/Operation/KIVDevice.h"
#include "app/Operation/OperationPatternIO.h"
#include "core/Log.h"
#include "devices/Device.h"
#include "framework/GUIController.h"
#include "framework/OEMLookup.h"
#include "oem/OEMValue.h"
#include "translation/VariableSet.h"

#include <cmath>
#include <string>

namespace Wizard
{

int32_t operationDefault(const char* name)
{
    const std::string path = std::string("Settings/OperationDefaults/") + name;
    const OEMValue* value = WXUtils::optionalOEMValue(path);
    if (value == nullptr)
    {
        // The Finish check tells the user about the -1.
        LOG_GLOBAL(Log::levError, "Wizard::operationDefault") << "Missing OEM Value " << path << ": -1 is used";
        return -1;
    }
    return value->valueType() == OEMValueType::Int32 ? value->getInt32() : -1;
}

wxString checkFailedMessage(const char* reason, const KIVDevice* device, const Operations::Operation& operation)
{
    // Both exports fill one set, so the text can name the device as well as the operation; without
    // a device only the operation's variables are there.
    Translation::VariableSet variables;
    if (device != nullptr)
        device->exportVariables(variables);
    operation.exportVariables(variables);
    return Application::translatedText(std::string("Wizard.CheckFailed.") + reason, &variables);
}

wxString checkPatternOperation(const Operations::OperationPatternIO& operation, const KIVDevice* device)
{
    const int32_t blocks = operation.blocksPerOperation;
    if (blocks < 1 || blocks > 1024)
        return checkFailedMessage("BlocksPerOperation", device, operation);
    const bool benchmark = Operations::isBenchmarkKind(operation.getKind());
    // Other kinds skip these limits. Zero seconds passes, zero MB does not.
    if (benchmark)
    {
        if (operation.maxSeconds < 0)
            return checkFailedMessage("MaxSeconds", device, operation);
        if (operation.maxMB < 1)
            return checkFailedMessage("MaxMB", device, operation);
        // A kind that ignores the start position (and does not show it) is not
        // held up by it.
        if (Operations::usesStartPosition(operation.getKind()) &&
            (!std::isfinite(operation.startPosition) || operation.startPosition < 0.0f ||
             operation.startPosition >= 1.0f))
            return checkFailedMessage("StartPosition", device, operation);
    }
    const Devices::Device* base = device ? device->getDevice() : nullptr;
    const uint32_t blockSize = device ? device->getBlockSize() : 0;
    // The order matters: base is null when there is no device, so the test on it guards the calls
    // through device that follow.
    bool holdsRequest = base != nullptr && base->isReady() && blockSize > 0 &&
                        device->getBlockCount() >= static_cast<uint64_t>(blocks);
    // The data limit must hold one whole request too. With maxMB 1 and 4096-byte blocks, 1048576 /
    // 4096 gives 256 blocks: a request of 256 passes, one of 257 fails. holdsRequest, tested
    // first, rules out a block size of 0 as the divisor.
    if (holdsRequest && benchmark)
        holdsRequest = (static_cast<uint64_t>(operation.maxMB) << 20) / blockSize >= static_cast<uint64_t>(blocks);
    if (!holdsRequest)
        return checkFailedMessage("RangeEmpty", device, operation);
    return wxString();
}

} // namespace Wizard
