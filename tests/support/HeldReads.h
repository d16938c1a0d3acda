#pragma once

#include "tests/support/RecordingDeviceIo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport
{

// Reads of one node at chosen byte offsets wait until the test lets them go:
// a run through the seam stops at a point the test chose, however fast or
// slow the machine, and what it publishes stays as it was at that point.
// Install script() as a RecordingDeviceIo's script. A hold lasts two minutes
// at most, and all end when this object goes, so that a test that fails
// while a read is held never leaves the reading thread waiting; the script
// may outlive the object.
class HeldReads
{
public:
    HeldReads(std::string path, std::vector<int64_t> offsets);
    ~HeldReads();
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;

    RecordingDeviceIo::Script script() const;
    // The read at `offset` goes on, whether it is waiting yet or comes later.
    void release(int64_t offset);
    void releaseAll();
    // Whether a read has come to the hold at `offset` (and may still wait).
    bool reached(int64_t offset) const;

private:
    struct State;
    std::shared_ptr<State> FState;
};

} // namespace TestSupport
