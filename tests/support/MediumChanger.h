#pragma once

#include "tests/support/RecordingDeviceIo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace TestSupport
{

// The device calls of a test on the kernel, and one change of a medium made
// by the test at a point it chooses among them: at the first call for which
// `due` holds, on the thread that makes it. A read or write is changed
// after, once it has returned (between two requests, so that which of them
// met which medium is known); any other call before it is made.
class MediumChanger : public RecordingDeviceIo
{
public:
    using Due = std::function<bool(const Event& call)>;
    MediumChanger(Due due, std::function<bool()> change);

    int64_t pread(int fd, void* buffer, size_t size, int64_t offset) override;
    int64_t pwrite(int fd, const void* buffer, size_t size, int64_t offset) override;

    // Whether the change was made; false when it was never due.
    bool changed() const { return FChanged; }
    // Bytes moved on the node, reads and writes together.
    uint64_t bytesMoved(const std::string& node) const;

    // Due after the first transfer on `node` that reaches its byte `at`.
    static Due afterByte(const std::string& node, uint64_t at);

private:
    void change();
    int64_t changeIfPending(int64_t moved);

    std::function<bool()> FChange;
    std::atomic<bool> FTaken{false};
    std::atomic<bool> FChanged{false};
    // Set on the thread of the transfer that made the change due.
    static thread_local bool FPending;
};

} // namespace TestSupport
