#include "tests/support/HeldReads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace TestSupport
{

struct HeldReads::State
{
    std::string path;
    std::set<int64_t> held;
    std::set<int64_t> reached;
    std::mutex mutex;
    std::condition_variable released;
};

HeldReads::HeldReads(std::string path, std::vector<int64_t> offsets) : FState(std::make_shared<State>())
{
    FState->path = std::move(path);
    FState->held.insert(offsets.begin(), offsets.end());
}

HeldReads::~HeldReads()
{
    releaseAll();
}

RecordingDeviceIo::Script HeldReads::script() const
{
    return [state = FState](const RecordingDeviceIo::Event& call) -> int64_t {
        if (call.event != RecordingDeviceIo::evRead || call.path != state->path)
            return RecordingDeviceIo::passOn;
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->held.count(call.offset) == 0)
            return RecordingDeviceIo::passOn;
        state->reached.insert(call.offset);
        state->released.wait_for(lock, std::chrono::minutes(2), [&] { return state->held.count(call.offset) == 0; });
        return RecordingDeviceIo::passOn;
    };
}

void HeldReads::release(int64_t offset)
{
    std::lock_guard<std::mutex> lock(FState->mutex);
    FState->held.erase(offset);
    FState->released.notify_all();
}

void HeldReads::releaseAll()
{
    std::lock_guard<std::mutex> lock(FState->mutex);
    FState->held.clear();
    FState->released.notify_all();
}

bool HeldReads::reached(int64_t offset) const
{
    std::lock_guard<std::mutex> lock(FState->mutex);
    return FState->reached.count(offset) != 0;
}

} // namespace TestSupport
