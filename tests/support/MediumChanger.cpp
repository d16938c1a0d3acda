/*
 * Lets a test's device calls through to the kernel and runs the change callback once, at the call
 * the due predicate picks. The script set in the constructor decides: for a read or write it only
 * raises a thread-local flag, and the pread or pwrite override makes the change after the base
 * call has returned.
 */
#include "tests/support/MediumChanger.h"

#include <gtest/gtest.h>

namespace TestSupport
{

thread_local bool MediumChanger::FPending = false;

MediumChanger::MediumChanger(Due due, std::function<bool()> change)
    : RecordingDeviceIo(beKernel), FChange(std::move(change))
{
    FScript = [this, due = std::move(due)](const Event& call) -> int64_t {
        // The load spares the predicate once the change is taken; the exchange lets one thread win
        // when several find their calls due together.
        if (FTaken.load() || !due(call) || FTaken.exchange(true))
            return passOn;
        if (call.event == evRead || call.event == evWrite)
            FPending = true;
        else
            this->change();
        return passOn;
    };
}

void MediumChanger::change()
{
    FChanged = true;
    if (!FChange())
        ADD_FAILURE() << "the test could not change the medium";
}

int64_t MediumChanger::changeIfPending(int64_t moved)
{
    if (FPending)
    {
        // Cleared first, so a transfer the callback itself makes through this object does not
        // start the change again.
        FPending = false;
        change();
    }
    return moved;
}

int64_t MediumChanger::pread(int fd, void* buffer, size_t size, int64_t offset)
{
    return changeIfPending(RecordingDeviceIo::pread(fd, buffer, size, offset));
}

int64_t MediumChanger::pwrite(int fd, const void* buffer, size_t size, int64_t offset)
{
    return changeIfPending(RecordingDeviceIo::pwrite(fd, buffer, size, offset));
}

uint64_t MediumChanger::bytesMoved(const std::string& node) const
{
    uint64_t bytes = 0;
    // Read once the calls are over.
    for (const Event& call : FEvents)
        if ((call.event == evRead || call.event == evWrite) && call.path == node)
            bytes += call.size;
    return bytes;
}

MediumChanger::Due MediumChanger::afterByte(const std::string& node, uint64_t at)
{
    return [node, at](const Event& call) {
        // With at = 4096, 4096 bytes at offset 0 are due (4096 >= 4096), 2048 bytes there are not.
        return (call.event == evRead || call.event == evWrite) && call.path == node &&
               static_cast<uint64_t>(call.offset) + call.size >= at;
    };
}

} // namespace TestSupport
