#include "core/LogDispatcherDebugString.h"

#include "core/Loggable.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace Log
{

void writeDebugString(const std::string& text)
{
    std::string out = text;
    out += '\n';
    const char* data = out.data();
    size_t left = out.size();
    while (left > 0)
    {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // nobody listens: the line is lost, as with any debug channel
        data += written;
        left -= static_cast<size_t>(written);
    }
}

void LogDispatcherDebugString::dispatch(const Loggable& line)
{
    writeDebugString(line.format(false));
}

} // namespace Log
