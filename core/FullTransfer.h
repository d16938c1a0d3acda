#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace Utils
{

struct TransferOutcome
{
    uint64_t transferred = 0;
    // errno of the call that failed; 0 when every call worked (then a
    // transfer short of the length met the end of the data).
    int error = 0;
};

// The most one system call is asked to move. The kernel moves at most a little
// under 2 GiB per call; staying below that keeps every piece whole.
inline constexpr uint64_t maxTransferPiece = uint64_t(1) << 30;

// Moves `length` bytes through repeated calls of step(done, pieceLength),
// where done is the number of bytes already moved. A step returns the number
// of bytes it moved, 0 at the end of the data, or -1 with errno set. An
// interrupted call is repeated; a short one is continued where it stopped.
template <class Step>
TransferOutcome transferFully(uint64_t length, Step&& step)
{
    TransferOutcome outcome;
    while (outcome.transferred < length)
    {
        const auto piece = static_cast<size_t>(std::min(length - outcome.transferred, maxTransferPiece));
        const ssize_t moved = step(outcome.transferred, piece);
        if (moved < 0)
        {
            if (errno == EINTR)
                continue;
            outcome.error = errno;
            break;
        }
        if (moved == 0)
            break;
        outcome.transferred += std::min(static_cast<uint64_t>(moved), static_cast<uint64_t>(piece));
    }
    return outcome;
}

} // namespace Utils
