#include "platform/ClassicLocale.h"

#include <cstdio>
#include <cstdlib>

namespace Platform
{

locale_t classicLocale()
{
    static const locale_t locale = [] {
        const locale_t made = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (!made)
        {
            // Without it every number would follow the user's locale; nothing sane goes on.
            std::fputs("newlocale(\"C\") failed\n", stderr);
            std::abort();
        }
        return made;
    }();
    return locale;
}

bool parsesWholeAsDouble(const char* text, size_t length)
{
    if (length == 0)
        return false;
    char* end = nullptr;
    ::strtod_l(text, &end, classicLocale());
    return end != text && end == text + length;
}

} // namespace Platform
