#pragma once

#include <string>
#include <vector>

namespace TextsTest
{

// The ids the windows, the wizard, the report and the grids ask for, with
// the program's own ids the texts are built from. LineCount device lines of
// each class are added from `lineCount`.
std::vector<std::string> requiredIDs(int lineCount);

// The 39 result names and "<Unknown>", the 16 kind names, 6 state names.
std::vector<std::string> resultNames();
std::vector<std::string> kindNames();
std::vector<std::string> stateNames();

} // namespace TextsTest
