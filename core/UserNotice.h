#pragma once

#include "core/LogLevel.h"

#include <string>

// Lines for the person who runs the program about a file of theirs or of the
// vendor that was refused: the debug log is off unless asked for, and until
// it starts its lines are only held, so such a line goes to standard error
// as well, where it is seen in every case.
namespace Log
{

// Writes `text` on standard error, ended by a line end, once per process:
// the same text again is not repeated.
void tellUser(const std::string& text);

// A log line of `level` from `function` with `text`, and `text` on standard
// error, unless the process's log writes its lines there already: then the
// log line is the one the user sees. Below the process's minimum level
// (Log::globalMinimumLevel) neither is written.
void logAndTellUser(Level level, const char* function, const std::string& text);

} // namespace Log
