#include "core/Loggable.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <unistd.h>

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

namespace
{
uint64_t nowMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
} // namespace

Loggable::Loggable(const char* function, const char* file, int32_t line, Level level)
    : FTime(nowMicroseconds()),
      FThreadId(static_cast<uint32_t>(gettid())),
      FFunction(function),
      FFile(file),
      FLine(line),
      FLevel(level)
{
}

const char* baseName(const char* path)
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

    const time_t seconds = static_cast<time_t>(FTime / 1000000u);
    tm local{};
    localtime_r(&seconds, &local);
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02i:%02i:%02i.%03i ", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>((FTime / 1000u) % 1000u));
    out << clock;

    out << '(' << levelWord(FLevel) << ") ";
    out << "(T:" << FThreadId << ") ";
    if (FFile)
    {
        out << baseName(FFile);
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
