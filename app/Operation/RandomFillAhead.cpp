/*
 * Makes an endless random stream out of ReadAhead, whose reader here fills each buffer from FState
 * instead of reading a device.
 */
#include "app/Operation/RandomFillAhead.h"

#include "core/Random.h"

#include <limits>

namespace Operations
{

bool RandomFillAhead::start(uint32_t seed, size_t bytes, size_t alignment)
{
    if (!FFills.prepare(2, bytes, alignment))
        return false;
    // Set after prepare, which has joined any earlier filling thread, and before the new one
    // starts.
    FState = seed;
    return FFills.start(std::numeric_limits<uint64_t>::max(), [this](uint64_t, DevOp::AlignedBuffer& buffer) {
        Utils::fillRandomBytes(FState, buffer.data(), buffer.size());
        return ErrorCodes::resOK;
    });
}

DevOp::AlignedBuffer* RandomFillAhead::take()
{
    const ReadAhead::Request* fill = FFills.take();
    return fill ? fill->buffer : nullptr;
}

} // namespace Operations
