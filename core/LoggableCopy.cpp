#include "core/LoggableCopy.h"

namespace Log
{

LoggableCopy::LoggableCopy(const Loggable& line)
    : Loggable(line.FFunction, line.FFile, line.FLine, line.FLevel),
      FObjectText(line.objectText()),
      FMessageText(line.messageText())
{
    // The base stamped the time and thread of the copy: the line's own count.
    FTime = line.FTime;
    FThreadId = line.FThreadId;
    FEnabled = line.FEnabled;
}

} // namespace Log
