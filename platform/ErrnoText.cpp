#include "platform/ErrnoText.h"

#include <cstring>

namespace Platform
{

std::string errnoText(int error)
{
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return std::to_string(error) + " (" + (text ? text : "unknown error") + ")";
}

} // namespace Platform
