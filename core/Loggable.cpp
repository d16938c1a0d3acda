#include "core/Loggable.h"

#include "core/CurrentThread.h"
#include "core/TimeValues.h"

#include <sstream>

namespace Log
{

const char* levelWord(Level level)
{
    switch (level)
    {
    case levTrace: return "trace";
    case levDebug: return "debug";
    case levInfo: return "info";
    case levWarning: return "warning";
    case levError: return "error";
    default: return "Invalid";
    }
}

Loggable::Loggable(const char* function, const char* file, int32_t line, Level level)
    : FTime(Utils::nowMicroseconds()),
      FThreadId(Utils::currentThreadId()),
      FFunction(function),
      FFile(file),
      FLine(line),
      FLevel(level)
{
}

const char* sourceFileName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

std::string Loggable::format(bool withObjectText) const
{
    std::ostringstream out;

    out << Utils::formatLocalTime(FTime, false, true, true) << ' ';

    out << '(' << levelWord(FLevel) << ") ";
    out << "(T:" << FThreadId << ") ";
    if (FFile)
    {
        out << sourceFileName(FFile);
        if (FLine != 0)
            out << ':' << FLine;
        out << ' ';
    }
    if (FFunction)
        out << '[' << FFunction << "] ";
    if (withObjectText)
        out << objectText();
    out << ": " << messageText();
    return out.str();
}

} // namespace Log
