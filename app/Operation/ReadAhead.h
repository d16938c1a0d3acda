#pragma once

#include "core/ErrorCodes.h"
#include "devop/AlignedBuffer.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Operations
{

// Reads a copy's requests ahead of its writer, on a thread of its own, into
// a ring of aligned buffers made once: while the caller writes one request,
// the next ones are read, so a copy takes about the time of its slower side
// rather than the sum of both. The requests are read and handed out in
// order; a failed read is handed out like any other and ends the reading.
class ReadAhead
{
public:
    // Reads request `index` into `buffer` (as large as the ring's buffers);
    // called on the reading thread.
    using Reader = std::function<ErrorCodes::EResult(uint64_t index, DevOp::AlignedBuffer& buffer)>;

    struct Request
    {
        uint64_t index = 0;
        DevOp::AlignedBuffer* buffer = nullptr;
        ErrorCodes::EResult result = ErrorCodes::resOK;
        // How long the read took, on the monotonic clock.
        uint64_t durationUS = 0;
    };

    // `threadName` names the reading thread (15 bytes at most).
    explicit ReadAhead(const char* threadName = "ReadAhead");
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Makes `slots` buffers of `bytes` aligned to `alignment` (at least
    // two: one is the caller's while the others are read into); ends an
    // earlier stream first. False, with a log line, when the memory cannot
    // be had.
    bool prepare(size_t slots, size_t bytes, size_t alignment);
    // Reads requests 0 to `requests` - 1 with `read` into the buffers
    // prepared. False, with a log line, when nothing was prepared or the
    // thread cannot be had.
    bool start(uint64_t requests, Reader read);
    bool running() const { return static_cast<bool>(FThread); }
    // The next request once it is read, waiting for it alone; the request
    // taken before goes back to the ring to be read into again. Null when not
    // started, or when every request was taken.
    const Request* take();
    // Ends the reading (after the read under way) and frees the buffers:
    // once it returns, the reader is never called again.
    void stop();

private:
    class ReadingThread;

    // The body of the reading thread.
    void readUntilStopped();

    const char* FThreadName;
    std::mutex FLock;
    std::condition_variable FChanged;
    // Requests are numbered from 0; request k goes to slot k % slot count.
    uint64_t FRead = 0;
    uint64_t FTaken = 0;
    uint64_t FRequests = 0;
    bool FStop = false;
    Reader FReader;
    std::vector<std::unique_ptr<DevOp::AlignedBuffer>> FBuffers;
    std::vector<Request> FSlots;
    std::unique_ptr<ReadingThread> FThread;
};

} // namespace Operations
