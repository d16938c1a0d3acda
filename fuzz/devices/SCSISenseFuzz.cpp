// Sense data is whatever a drive or a bridge puts in the sense buffer: any
// length up to the buffer, any response code, descriptors that claim more
// than was sent. The first byte is the status, the rest the sense bytes.
// Decoded sense is written as text, described, decoded again after its
// decoded fields were forgotten, and must give the same text.

#include "core/Log.h"
#include "core/ObjectDescriber.h"
#include "devop/SCSISense.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::globalMinimumLevel = static_cast<Log::Level>(Log::levError + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    DevOp::SCSISense sense(data[0], data + 1, size - 1);
    check(sense.FData.size() == size - 1);
    check(sense.FAdditionalBytes.size() <= sense.FData.size());
    const std::string text = sense.text();
    check(!text.empty());
    Log::describeToString(sense);

    // The same bytes decode the same way a second time.
    DevOp::SCSISense again = sense;
    again.clearDecodedFields();
    again.decode();
    check(again.text() == text && again.hasATAReturn() == sense.hasATAReturn());
    return 0;
}
