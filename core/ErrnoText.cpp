#include "core/ErrnoText.h"

#include <cstring>

namespace Utils
{

std::string errnoMessage(int error)
{
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text ? text : "unknown error";
}

std::string errnoText(int error)
{
    return std::to_string(error) + " (" + errnoMessage(error) + ")";
}

} // namespace Utils
