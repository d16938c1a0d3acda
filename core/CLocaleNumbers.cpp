#include "core/CLocaleNumbers.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace Utils
{

namespace
{

locale_t cLocale()
{
    // Made once and kept for the life of the process.
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

double parseDoubleC(const std::string& text)
{
    return ::strtod_l(text.c_str(), nullptr, cLocale());
}

} // namespace Utils
