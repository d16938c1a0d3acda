#pragma once

#include <string>

namespace Translation
{

class TranslationManager;

// The names of the recorded definitions and samples in a translation
// directory.
inline constexpr const char* definitionsFileName = "lng.def";
inline constexpr const char* samplesFileName = "lng.smp";

// Which recording files may be written at exit, as start-up found them.
struct RecordingFileTargets
{
    bool definitions = true;
    bool samples = true;
};

// At start-up: reads "lng.def" when `definitions` is on and "lng.smp" when
// `samples` is on; a missing file is no failure. A file that cannot be read
// is told on the log and on standard error, and is not lost at exit: a
// damaged or oversized file is renamed aside ("lng.def.damaged.N") at once,
// and a path that names no regular file (a FIFO, a device, a folder), or a
// file that could be neither read nor renamed aside, is cleared in
// `targets`, when given, so that it is never written. False when a file that
// exists was not read whole.
bool loadRecordingFiles(TranslationManager& manager, const std::string& directory, bool definitions, bool samples,
                        RecordingFileTargets* targets = nullptr);

// At exit: replaces each file whose switch is on and which `targets` leaves
// writable, atomically, so that a failed write leaves the previous file
// whole. Nothing is logged.
bool saveRecordingFiles(const TranslationManager& manager, const std::string& directory, bool definitions,
                        bool samples, const RecordingFileTargets& targets = {});

} // namespace Translation
