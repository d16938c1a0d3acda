/*
 * Copies bytes between a caller's buffer and a vector, with one read position that read and skip
 * both advance and that stays within the vector. Written bytes are appended and so become
 * readable. A count shorter than asked, not an error, tells that the data or the accept limit has
 * run out.
 */
#include "tests/support/MemoryStreams.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace TestSupport
{

uint32_t GrowingMemoryStream::write(const void* buffer, uint32_t count)
{
    // The comparison keeps the unsigned subtraction from wrapping. With a limit of 10 and 8 bytes
    // held, a write of 5 takes 2 and the next takes 0.
    const uint64_t room = FAcceptLimit > FBytes.size() ? FAcceptLimit - FBytes.size() : 0;
    const auto taken = static_cast<uint32_t>(std::min<uint64_t>(count, room));
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    FBytes.insert(FBytes.end(), bytes, bytes + taken);
    return taken;
}

uint32_t GrowingMemoryStream::read(void* buffer, uint32_t count)
{
    const auto taken = static_cast<uint32_t>(std::min<size_t>(count, FBytes.size() - FReadPosition));
    // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
    if (taken > 0)
        std::memcpy(buffer, FBytes.data() + FReadPosition, taken);
    FReadPosition += taken;
    return taken;
}

int64_t GrowingMemoryStream::skip(uint32_t count)
{
    const auto taken = std::min<size_t>(count, FBytes.size() - FReadPosition);
    FReadPosition += taken;
    return static_cast<int64_t>(taken);
}

uint32_t RecordingInStream::read(void* buffer, uint32_t count)
{
    // Noted before the clamp: a request for 100 with 3 bytes left counts as 100.
    FLargestRequest = std::max(FLargestRequest, count);
    const auto taken = static_cast<uint32_t>(std::min<size_t>(count, FBytes.size() - FPosition));
    if (taken > 0)
        std::memcpy(buffer, FBytes.data() + FPosition, taken);
    FPosition += taken;
    return taken;
}

int64_t RecordingInStream::skip(uint32_t count)
{
    const auto taken = std::min<size_t>(count, FBytes.size() - FPosition);
    FPosition += taken;
    return static_cast<int64_t>(taken);
}

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace TestSupport
