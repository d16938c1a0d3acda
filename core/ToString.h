#pragma once

#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

namespace Utils
{

// Any streamable value as text, written with default stream settings: integers
// in decimal without grouping, floating point as "%g" (6 digits), enumerations
// through their own stream operator. The classic locale keeps the decimal point
// a "." whatever locale the toolkit sets later.
template <class T>
std::string toString(const T& value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>)
        out << static_cast<int>(value); // bytes are numbers here, not characters
    else
        out << value;
    return out.str();
}

// A C text unchanged; a null pointer gives an empty text.
inline std::string toString(const char* text)
{
    return text ? std::string(text) : std::string();
}

inline std::string toString(char* text)
{
    return toString(static_cast<const char*>(text));
}

inline std::string toString(const std::string& text)
{
    return text;
}

} // namespace Utils
