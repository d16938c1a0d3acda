#pragma once

#include <string>

namespace Translation
{

class TranslationManager;

// The names of the recorded definitions and samples in a translation
// directory.
inline constexpr const char* definitionsFileName = "lng.def";
inline constexpr const char* samplesFileName = "lng.smp";

// At start-up: reads "lng.def" when `definitions` is on and "lng.smp" when
// `samples` is on. A missing file, or one that is no regular file, is
// skipped; false when a file that exists could not be read whole.
bool loadRecordingFiles(TranslationManager& manager, const std::string& directory, bool definitions, bool samples);

// At exit: replaces each file whose switch is on, atomically, so that a
// failed write leaves the previous file whole. Nothing is logged.
bool saveRecordingFiles(const TranslationManager& manager, const std::string& directory, bool definitions,
                        bool samples);

} // namespace Translation
