#include "app/Operation/RandomFillAhead.h"

#include "core/Log.h"
#include "core/Random.h"
#include "core/Thread.h"

namespace Operations
{

class RandomFillAhead::Filler : public Threads::Thread
{
public:
    explicit Filler(RandomFillAhead& owner) : FOwner(owner) { setName("RandomFill"); }
    // The owner has stopped and joined the thread before it frees us.
    uint32_t run() override
    {
        FOwner.fillUntilStopped();
        return 0;
    }

private:
    RandomFillAhead& FOwner;
};

RandomFillAhead::RandomFillAhead() = default;

RandomFillAhead::~RandomFillAhead()
{
    stop();
}

bool RandomFillAhead::start(uint32_t seed, size_t bytes, size_t alignment)
{
    stop();
    for (auto& buffer : FBuffers)
    {
        buffer = std::make_unique<DevOp::AlignedBuffer>(alignment);
        if (!buffer->resize(bytes))
        {
            LOG_GLOBAL(Log::levError, "Operations::RandomFillAhead::start")
                << "no memory for " << bufferCount << " buffers of " << bytes << " bytes";
            stop();
            return false;
        }
    }
    FBytes = bytes;
    FState = seed;
    FFilled = 0;
    FTaken = 0;
    FStop = false;
    FFiller = std::make_unique<Filler>(*this);
    if (!FFiller->start())
    {
        // The thread has logged why.
        FFiller.reset();
        stop();
        return false;
    }
    return true;
}

DevOp::AlignedBuffer* RandomFillAhead::take()
{
    if (!FFiller)
        return nullptr;
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FFilled > FTaken; });
    DevOp::AlignedBuffer* buffer = FBuffers[FTaken % bufferCount].get();
    ++FTaken;
    lock.unlock();
    FChanged.notify_all();
    return buffer;
}

void RandomFillAhead::stop()
{
    if (FFiller)
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        FFiller->join();
        FFiller.reset();
    }
    for (auto& buffer : FBuffers)
        buffer.reset();
    FBytes = 0;
}

void RandomFillAhead::fillUntilStopped()
{
    for (;;)
    {
        uint64_t next = 0;
        {
            std::unique_lock<std::mutex> lock(FLock);
            // Fill k reuses the buffer of fill k - 2, free once the caller
            // has taken fill k - 1.
            FChanged.wait(lock, [this] { return FStop || FFilled < bufferCount || FTaken >= FFilled; });
            if (FStop)
                return;
            next = FFilled;
        }
        Utils::fillRandomBytes(FState, FBuffers[next % bufferCount]->data(), FBytes);
        {
            std::lock_guard<std::mutex> lock(FLock);
            ++FFilled;
        }
        FChanged.notify_all();
    }
}

} // namespace Operations
