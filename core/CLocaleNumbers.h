#pragma once

#include <string>

namespace Utils
{

// atof in the "C" locale, whatever LC_NUMERIC the toolkit has set: the
// leading decimal or hexadecimal number of the text, "inf" and "nan"
// included; 0 when there is none.
double parseDoubleC(const std::string& text);

} // namespace Utils
