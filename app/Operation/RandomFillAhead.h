#pragma once

#include "app/Operation/ReadAhead.h"
#include "devop/AlignedBuffer.h"

#include <cstddef>
#include <cstdint>

namespace Operations
{

// Buffers of pseudo-random bytes (0 to 127, as Utils::fillRandomBytes draws
// them) made one buffer ahead on a thread of its own: while the caller writes
// one buffer, the other is refilled, so the device never waits for the
// generator. The buffers handed out, one after the other, carry one stream
// drawn from the seed, each a fill of its own: a buffer comes back only
// refilled.
class RandomFillAhead
{
public:
    // Two buffers of `bytes` aligned to `alignment`, both filled ahead; ends
    // an earlier stream first. False, with a log line, when the memory or the
    // thread cannot be had.
    bool start(uint32_t seed, size_t bytes, size_t alignment);
    // The next fill, once it is complete. The buffer taken before goes back
    // to be refilled: the caller owns one buffer at a time, until this next
    // call or stop. Null when not started.
    DevOp::AlignedBuffer* take();
    // Ends the thread and frees the buffers; nothing is taken any more.
    void stop() { FFills.stop(); }

private:
    // The generator's, touched only by the filling thread while it runs.
    uint32_t FState = 0;
    // Fills are the requests of an endless stream.
    ReadAhead FFills{"RandomFill"};
};

} // namespace Operations
