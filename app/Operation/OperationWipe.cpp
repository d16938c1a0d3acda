/*
 * Overwrites a device from its first block to its last, with zeros or random bytes, in one pass or
 * two. begin takes the geometry from the device; beginRun resets the position, sizes the buffer
 * and starts the random stream if the method needs one. Each tick then writes one request and
 * publishes the status, and returns false once the last pass is done or a write has failed. The
 * method must be set before begin, as both the stream and the pass count depend on it.
 */
#include "app/Operation/OperationWipe.h"

#include "app/Operation/KIVDevice.h"
#include "core/Log.h"
#include "core/TimeValues.h"
#include "translation/VariableSet.h"

#include <algorithm>

namespace Operations
{

using ErrorCodes::EResult;

const char* wipeMethodName(int32_t method)
{
    switch (method)
    {
    case wmZero:
        return "Zero";
    case wmRandom:
        return "Random";
    case wmTwoPassRandom:
        return "TwoPassRandom";
    default:
        return "";
    }
}

OperationWipe::OperationWipe(const std::string& deviceIdentifier) : OperationIO(okRepairWipe, deviceIdentifier)
{
}

void OperationWipe::exportVariables(Translation::VariableSet& variables) const
{
    OperationIO::exportVariables(variables);
    variables.set("OperationWipeMethod", wipeMethodName(method));
}

int32_t OperationWipe::getPassCount() const
{
    return method == wmTwoPassRandom ? 2 : 1;
}

EResult OperationWipe::begin(KIVDevice* device)
{
    if (!device)
    {
        LOG_OBJECT(Log::levError, "OperationWipe::begin") << "no device " << getDeviceIdentifier();
        return ErrorCodes::resNotReady;
    }
    FDevice = device;
    return beginRun(device->getBlockSize(), device->getBlockCount());
}

EResult OperationWipe::beginRun(uint32_t blockSize, uint64_t blockCount)
{
    // A stream left from an earlier run has to end first: for zeros take must give null, or tick
    // would write random bytes.
    FRandom.stop();
    FPosition = 0;
    FPass = 0;
    FBlockSize = blockSize;
    FBlockCount = blockCount;
    if (!sizeBuffer(size_t{blocksPerRequest} * blockSize))
    {
        LOG_OBJECT(Log::levError, "OperationWipe::begin") << "no memory for " << blocksPerRequest << " blocks";
        return ErrorCodes::resInternalError;
    }
    std::fill_n(bufferData(), bufferSize(), uint8_t{0});
    if (method == wmRandom || method == wmTwoPassRandom)
    {
        // Every request gets a whole buffer of fresh bytes, drawn on another
        // thread while the request before it is written.
        const auto seed = static_cast<uint32_t>(Utils::nowMicroseconds() / 1000);
        if (!FRandom.start(seed, bufferSize(), ioAlignment()))
            return ErrorCodes::resInternalError;
    }
    return ErrorCodes::resOK;
}

bool OperationWipe::tick(int device)
{
    // Null for the zeros; the random methods wait here, off the clock, only
    // when the device is faster than the generator.
    DevOp::AlignedBuffer* randomBytes = FRandom.take();
    // The last request of a pass is cut to the blocks left, though a random buffer is drawn whole.
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(blocksPerRequest, FBlockCount - FPosition));
    startClock();
    const EResult result =
        randomBytes ? doWrite(device, FPosition, count, *randomBytes) : doWrite(device, FPosition, count);
    stopClock();
    FPosition += count;

    const int32_t passes = getPassCount();
    OperationStatus status = getStatus();
    status.currentSector = FPosition;
    // Each pass is an equal share: halfway through the second of two passes this is 1/2 + 0.5/2 =
    // 0.75.
    status.progress = static_cast<float>(static_cast<double>(FPass) / passes +
                                         blockFraction(FPosition) / static_cast<float>(passes));
    status.elapsedUS = elapsedUS();
    // Bytes of the finished passes plus those of this one: with 1000 blocks of 512 bytes, block
    // 500 of the second pass gives 512000 + 256000 = 768000.
    status.ioByteCount = uint64_t(FBlockSize) * static_cast<uint64_t>(FPass) * FBlockCount + uint64_t(FBlockSize) * FPosition;
    status.result = result;
    setStatus(status);
    // False ends the run both here and after the last pass; the result in the status tells the two
    // apart.
    if (result != ErrorCodes::resOK)
        return false;
    if (FPosition < FBlockCount)
        return true;
    if (FPass + 1 >= passes)
        return false;
    ++FPass;
    FPosition = 0;
    // The progress just published stays as it is; only the pass and the sector change for the
    // start of the next pass.
    status.passIndex = FPass;
    status.currentSector = 0;
    setStatus(status);
    return true;
}

void OperationWipe::end()
{
    FRandom.stop();
}

} // namespace Operations
