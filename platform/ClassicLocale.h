#pragma once

#include <cstddef>
#include <locale.h>

namespace Platform
{

// The "C" locale as an object for the *_l functions and uselocale, made once
// and kept for the life of the process. Numbers in data and code are read and
// written with it whatever locale the user or the toolkit has set.
locale_t classicLocale();

// Reads a whole number text the way strtod does in the "C" locale. False when
// the text is empty or strtod stops before its end (an embedded NUL included).
bool parsesWholeAsDouble(const char* text, size_t length);

} // namespace Platform
