#pragma once

#include <locale.h>
#include <string>

namespace TestSupport
{

// Switches only the calling thread to a named locale (uselocale) for the life
// of the object. `active` is false when the system lacks that locale.
class ScopedThreadLocale
{
public:
    explicit ScopedThreadLocale(const char* name)
        : FLocale(::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr)))
    {
        if (FLocale)
            FPrevious = ::uselocale(FLocale);
    }
    ~ScopedThreadLocale()
    {
        if (!FLocale)
            return;
        ::uselocale(FPrevious);
        ::freelocale(FLocale);
    }
    ScopedThreadLocale(const ScopedThreadLocale&) = delete;
    ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;

    bool active() const { return FLocale != static_cast<locale_t>(nullptr); }
    locale_t locale() const { return FLocale; }

private:
    locale_t FLocale;
    locale_t FPrevious = LC_GLOBAL_LOCALE;
};

// The decimal-comma locale of the locale tests; scripts/install-deps makes it.
inline constexpr const char* decimalCommaLocale = "de_DE.UTF-8";

} // namespace TestSupport
