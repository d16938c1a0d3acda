/*
 * Runs a reader function on a thread of its own, ahead of the caller, over a ring of buffers.
 * prepare allocates the ring, start launches the thread, take hands out the finished requests in
 * order, and stop ends the thread and frees the ring, which must then be prepared again. FRead and
 * FTaken count the requests read and taken; both sides share them under FLock and wake each other
 * through FChanged. FThread is tested without the lock, so these calls have to come from one
 * thread.
 */
#include "app/Operation/ReadAhead.h"

#include "core/Log.h"
#include "core/Thread.h"
#include "core/TimeValues.h"

#include <algorithm>

namespace Operations
{

class ReadAhead::ReadingThread : public Threads::Thread
{
public:
    explicit ReadingThread(ReadAhead& owner) : FOwner(owner) { setName(owner.FThreadName); }
    // The owner has stopped and joined the thread before it frees us.
    uint32_t run() override
    {
        FOwner.readUntilStopped();
        return 0;
    }

private:
    ReadAhead& FOwner;
};

ReadAhead::ReadAhead(const char* threadName) : FThreadName(threadName)
{
}

ReadAhead::~ReadAhead()
{
    stop();
}

bool ReadAhead::prepare(size_t slots, size_t bytes, size_t alignment)
{
    stop();
    // One slot would leave both sides waiting: the reader's test 0 + 1 < 0 + 1 fails, and take has
    // nothing to hand out.
    slots = std::max<size_t>(slots, 2);
    for (size_t i = 0; i < slots; ++i)
    {
        auto buffer = std::make_unique<DevOp::AlignedBuffer>(alignment);
        if (!buffer->resize(bytes))
        {
            LOG_GLOBAL(Log::levError, "Operations::ReadAhead::prepare")
                << "no memory for " << slots << " buffers of " << bytes << " bytes";
            stop();
            return false;
        }
        FBuffers.push_back(std::move(buffer));
    }
    FSlots.assign(slots, Request{});
    return true;
}

bool ReadAhead::start(uint64_t requests, Reader read)
{
    if (FThread || FBuffers.empty())
    {
        LOG_GLOBAL(Log::levError, "Operations::ReadAhead::start")
            << (FThread ? "already reading" : "no buffers prepared");
        return false;
    }
    FReader = std::move(read);
    FRequests = requests;
    FRead = 0;
    FTaken = 0;
    FStop = false;
    FThread = std::make_unique<ReadingThread>(*this);
    if (!FThread->start())
    {
        // The thread has logged why.
        FThread.reset();
        return false;
    }
    return true;
}

const ReadAhead::Request* ReadAhead::take()
{
    if (!FThread)
        return nullptr;
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FStop || FRead > FTaken || FTaken >= FRequests; });
    if (FStop || FTaken >= FRequests)
        return nullptr;
    // Request 5 in a ring of 3 lies in slot 2. The caller may use the entry without the lock, as
    // its slot is not refilled before the next take.
    const Request* request = &FSlots[FTaken % FSlots.size()];
    ++FTaken;
    lock.unlock();
    // The slot of the request taken before is free to be read into.
    FChanged.notify_all();
    return request;
}

void ReadAhead::stop()
{
    if (FThread)
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            // Set under the lock, so that a thread between testing its condition and going to
            // sleep cannot miss the wake-up.
            FStop = true;
        }
        FChanged.notify_all();
        // A read under way is waited for, not interrupted; the reader and the buffers can go only
        // after it.
        FThread->join();
        FThread.reset();
    }
    FReader = nullptr;
    FSlots.clear();
    FBuffers.clear();
    FRequests = 0;
}

void ReadAhead::readUntilStopped()
{
    const uint64_t slots = FSlots.size();
    for (;;)
    {
        uint64_t next = 0;
        {
            // With two slots, request 1 waits here until request 0 is taken, and request 2 until
            // request 1 is taken.
            std::unique_lock<std::mutex> lock(FLock);
            // Request k reuses the slot of request k - slots, free once the
            // caller has taken the request after it.
            FChanged.wait(lock, [&] { return FStop || FRead >= FRequests || FRead + 1 < FTaken + slots; });
            if (FStop || FRead >= FRequests)
                return;
            next = FRead;
        }
        const size_t slot = next % slots;
        const uint64_t startUS = Utils::monotonicMicroseconds();
        const ErrorCodes::EResult result = FReader(next, *FBuffers[slot]);
        const uint64_t durationUS = Utils::monotonicMicroseconds() - startUS;
        {
            std::lock_guard<std::mutex> lock(FLock);
            FSlots[slot] = Request{next, FBuffers[slot].get(), result, durationUS};
            // Counts a failed read as well, so the caller still takes it and sees its result
            // before take gives null.
            ++FRead;
            // Nothing after a failed read is of use: the copy ends there.
            if (result != ErrorCodes::resOK)
                FRequests = FRead;
        }
        FChanged.notify_all();
    }
}

} // namespace Operations
