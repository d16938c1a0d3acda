#pragma once

#include "core/LogDispatcher.h"

namespace Log
{

// The first dispatcher of the process: each line, without its object text, in
// one write on standard error, ended by LF.
class LogDispatcherDebugString : public LogDispatcher
{
public:
    void dispatch(const Loggable& line) override;
    void flush() override {}
};

// Writes the text and a line end in one write(2) on standard error, so lines
// of several threads never interleave. Also the channel of fatal failures.
void writeDebugString(const std::string& text);

} // namespace Log
