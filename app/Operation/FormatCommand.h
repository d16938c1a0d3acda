#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Operations
{

// The program on PATH, else in the folders given; empty when none is an
// executable file.
std::string findProgram(const std::string& name, const std::vector<std::string>& folders);

// Whether the volume's node is a whole disk: a block device whose sysfs
// entry has no "partition" attribute. A node that cannot be read counts as
// a partition, which asks the formatter for nothing more.
bool isWholeDiskVolume(const std::string& node);

// The progress of a formatter that prints none (mkfs.fat), from how long it
// has run: the share of the time a volume of this size is expected to take,
// rising ever slower towards a cap below 1, so that a long run never stands
// still and only the formatter's exit decides the end.
float expectedFormatProgress(uint64_t runUS, uint64_t volumeSize);

// A formatter's raw output cut into pieces at CR, LF and backspace (mkntfs
// rewrites its progress on one line with backspaces). Every blank-separated
// "NN%" token is a percentage; a token may straddle two feeds.
class FormatOutput
{
public:
    using PieceHandler = std::function<void(const std::string& piece)>;

    // Hands every piece that the bytes complete to `handler`.
    void feed(const char* data, size_t size, const PieceHandler& handler);
    // The output has ended: the unfinished piece, if any, is complete.
    void finish(const PieceHandler& handler);

    // The last percentage printed, -1 before any.
    int64_t percent() const { return FPercent; }

private:
    void scan(const std::string& piece);

    std::string FPiece;
    int64_t FPercent = -1;
};

} // namespace Operations
