#pragma once

#include <cstdint>

namespace OEM
{

// What the file's fields can carry; the writer refuses anything beyond, so
// every blob it writes reads back the same.
inline constexpr uint32_t maxTextBytes = 0xFFFF;    // a name with its type, a String, an item
inline constexpr uint32_t maxRecordCount = 0xFFFF;  // values or child groups of a group, items of a list
inline constexpr uint64_t maxBinaryBytes = 0xFFFFFFFFu;
// Group records nested inside one another, the outermost one included. Every
// walk over a tree from a file stays within this depth.
inline constexpr int32_t maxGroupDepth = 1000;

} // namespace OEM
