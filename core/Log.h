#pragma once

// Logging at a site:
//   LOG_OBJECT(Log::levError, "OEM::Group::group") << "Value not found: " << Log::Key("Path") << path;
//   LOG_GLOBAL(Log::levDebug, "Utils::shellOpen") << "started " << command;
// The function name is given as a literal so that lines name functions the
// same way on every compiler. Nothing is built below the global minimum level.

#include "core/LogDispatcher.h"
#include "core/LogLevel.h"
#include "core/ObjectLogLine.h"

#define KIV_LOG_LINE(level, function)                                                            \
    for (bool kivLogOnce_ = (level) >= ::Log::globalMinimumLevel; kivLogOnce_; kivLogOnce_ = false) \
    ::Log::ObjectLogLine((function), __FILE__, __LINE__, (level))

// A line about no particular object.
#define LOG_GLOBAL(level, function) KIV_LOG_LINE(level, function).globalPrefix()

// A line about *this, described in the line's object text.
#define LOG_OBJECT(level, function) KIV_LOG_LINE(level, function).objectPrefix(*this)
