#pragma once

#include "core/LogLevel.h"
#include "core/TimeValues.h"

#include <cstdint>
#include <string>

namespace Log
{

// One log record: who logged, where, when and how important. The function and
// file texts are not copied; logging sites pass literals.
class Loggable
{
public:
    Loggable(const char* function, const char* file, int32_t line, Level level);
    virtual ~Loggable() = default;

    virtual std::string objectText() const = 0;
    virtual std::string messageText() const = 0;

    // The line in the system's format, without a line end.
    std::string format(bool withObjectText) const;

    Utils::Time FTime;
    uint32_t FThreadId;
    const char* FFunction;
    const char* FFile;
    int32_t FLine;
    Level FLevel;
    bool FEnabled = true;
};

// "a/b\c" -> "c": the text after the last slash or backslash.
const char* baseName(const char* path);

} // namespace Log
