#pragma once

#include "devop/AlignedBuffer.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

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
    RandomFillAhead();
    ~RandomFillAhead();
    RandomFillAhead(const RandomFillAhead&) = delete;
    RandomFillAhead& operator=(const RandomFillAhead&) = delete;

    // Two buffers of `bytes` aligned to `alignment`, both filled ahead; ends
    // an earlier stream first. False, with a log line, when the memory or the
    // thread cannot be had.
    bool start(uint32_t seed, size_t bytes, size_t alignment);
    // The next fill, once it is complete. The buffer taken before goes back
    // to be refilled: the caller owns one buffer at a time, until this next
    // call or stop. Null when not started.
    DevOp::AlignedBuffer* take();
    // Ends the thread and frees the buffers; nothing is taken any more.
    void stop();

private:
    class Filler;
    friend class Filler;

    // The body of the filling thread.
    void fillUntilStopped();

    static constexpr size_t bufferCount = 2;

    std::mutex FLock;
    std::condition_variable FChanged;
    // Fills are numbered from 0; fill k goes to buffer k % 2.
    uint64_t FFilled = 0;
    uint64_t FTaken = 0;
    bool FStop = false;
    uint32_t FState = 0; // the generator's, touched only by the filling thread
    size_t FBytes = 0;
    std::unique_ptr<DevOp::AlignedBuffer> FBuffers[bufferCount];
    std::unique_ptr<Filler> FFiller;
};

} // namespace Operations
