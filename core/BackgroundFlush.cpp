#include "core/BackgroundFlush.h"

#include <cerrno>
#include <system_error>

namespace Files
{

BackgroundFlush::BackgroundFlush(int fd, uint64_t every, Flush flush)
    : FHandle(fd), FEvery(every > 0 ? every : 1), FFlush(std::move(flush))
{
    if (!FFlush)
        return;
    try
    {
        FThread = std::thread([this] { run(); });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the file is flushed whole at its end, as
        // without this.
    }
}

BackgroundFlush::~BackgroundFlush()
{
    stop();
}

void BackgroundFlush::advance(uint64_t written)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FWritten = written;
    if (FWritten - FFlushedFrom >= FEvery)
        FWake.notify_one();
}

int BackgroundFlush::error() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FError;
}

int BackgroundFlush::stop()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FWake.notify_one();
    if (FThread.joinable())
        FThread.join();
    return error();
}

void BackgroundFlush::run()
{
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;)
    {
        FWake.wait(lock, [this] { return FStopping || FWritten - FFlushedFrom >= FEvery; });
        if (FStopping)
            return;
        FFlushedFrom = FWritten;
        lock.unlock();
        const int result = FFlush(FHandle);
        lock.lock();
        if (result != 0)
        {
            // The writer learns of it at its next write or at its end; a
            // later flush would tell nothing more.
            FError = result < 0 ? -result : EIO;
            return;
        }
    }
}

} // namespace Files
