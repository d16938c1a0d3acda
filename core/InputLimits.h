#pragma once

#include <cstdint>

// The largest file of each kind of outside input that is read at all. Each is
// far above what the program or its tools ever write of that kind, so that
// only a file that is not what it seems is refused, before it is read into
// memory.
namespace Files
{

inline constexpr uint64_t mebibyte = uint64_t{1} << 20;

// The OEM data file (KIV.OEM): pictures, fonts and texts of a few MB.
inline constexpr uint64_t maxOEMFileBytes = 1024 * mebibyte;
// A settings hive: a few KB written, 100 MB still read.
inline constexpr uint64_t maxHiveBytes = 256 * mebibyte;
// A language file (*.lng) and the Lua helpers (functions.lua).
inline constexpr uint64_t maxLanguageFileBytes = 64 * mebibyte;
// The recorded definitions and samples (lng.def, lng.smp), which grow with use.
inline constexpr uint64_t maxRecordingFileBytes = 256 * mebibyte;
// Whatever else is read whole (an OEM source text, a file read for a test).
inline constexpr uint64_t maxContentBytes = 1024 * mebibyte;

} // namespace Files
