#pragma once

#include "translation/VariableSet.h"

#include <string>
#include <vector>

namespace TextsTest
{

class ShippedTranslation;

// One set of variables a text is asked with, and what it stands for.
struct TextContext
{
    std::string name;
    Translation::VariableSet variables;
    // Outside texts of the set that must appear literally where shown.
    std::vector<std::string> outsideTexts;
};

// Devices through the program's wrappers: a SATA disk and a USB stick, a
// disk without medium and access, a mounted and an unmounted volume, and a
// disk and a volume whose texts are hostile ('  "  \  ]]  }  $(  <script>,
// a line break, "00123", "1E5", bytes that are not UTF-8).
std::vector<TextContext> diskContexts();
std::vector<TextContext> volumeContexts();

// The variables an operation of `kind` exports, from the operation the wizard
// makes for it (a backup or restore names a hostile image file); for a kind
// out of range, what the base class exports.
void exportOperation(int32_t kind, Translation::VariableSet& variables);
// What the operation list's row, the report's list and the report's entry
// show of a run, asked with the set the grid builds (`line`: the operation's
// variables, the status, the device's) and with the report's escaped copy.
std::vector<std::string> shownRunTexts(ShippedTranslation& texts, const Translation::VariableSet& line);

// The status variables of a snapshot.
void exportStatus(int32_t state, int32_t result, uint64_t elapsedUS, uint64_t bytes, float progress,
                  Translation::VariableSet& variables);

} // namespace TextsTest
