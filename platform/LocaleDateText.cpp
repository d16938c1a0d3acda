#include "platform/LocaleDateText.h"

#include "core/Log.h"
#include "core/TextConversion.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <unicode/udat.h>

namespace Platform
{

namespace
{

constexpr int64_t microsecondsPerSecond = 1000000;

// A locale variable's value without the code set and modifier parts.
std::string localeFromVariable(const char* value)
{
    std::string name(value);
    const size_t cut = name.find_first_of(".@");
    if (cut != std::string::npos)
        name.erase(cut);
    return name;
}

struct DateFormatCloser
{
    void operator()(UDateFormat* format) const { udat_close(format); }
};

// Seconds east of UTC of the local wall clock at `seconds`; 0 when the zone
// cannot say.
long localOffset(time_t seconds)
{
    tm calendar{};
    if (!::localtime_r(&seconds, &calendar))
        return 0;
    return calendar.tm_gmtoff;
}

} // namespace

std::string userFormatLocale()
{
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        const std::string name = localeFromVariable(value);
        if (name.empty() || name == "C" || name == "POSIX")
            break;
        return name;
    }
    return "en_US_POSIX";
}

std::string formatDateText(EDateTextStyle style, Utils::Time time, bool local, const std::string& locale)
{
    const UDateFormatStyle timeStyle = style == dtsShortTime ? UDAT_SHORT : UDAT_NONE;
    const UDateFormatStyle dateStyle = style == dtsLongDate    ? UDAT_LONG
                                       : style == dtsShortDate ? UDAT_SHORT
                                                               : UDAT_NONE;

    // None of these styles names the zone, so the wall clock is written as a
    // UTC time shifted by the local offset: exactly what localtime_r shows,
    // whatever ICU would make of TZ on its own.
    const auto seconds = static_cast<time_t>(time / microsecondsPerSecond);
    const int64_t shift = local ? localOffset(seconds) : 0;
    const UDate moment = (static_cast<double>(seconds) + static_cast<double>(shift)) * 1000.0 +
                         static_cast<double>((time % microsecondsPerSecond) / 1000);

    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UDateFormat, DateFormatCloser> format(
        udat_open(timeStyle, dateStyle, locale.c_str(), u"UTC", -1, nullptr, 0, &status));
    if (U_FAILURE(status))
    {
        LOG_GLOBAL(Log::levError, "Platform::formatDateText")
            << "ICU cannot make a date format for " << Log::Key("Locale") << locale << Log::sep << u_errorName(status);
        return std::string();
    }

    std::u16string text(64, u'\0');
    int32_t length = udat_format(format.get(), moment, text.data(), static_cast<int32_t>(text.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
    {
        status = U_ZERO_ERROR;
        text.assign(static_cast<size_t>(length), u'\0');
        length = udat_format(format.get(), moment, text.data(), length, nullptr, &status);
    }
    if (U_FAILURE(status))
    {
        LOG_GLOBAL(Log::levError, "Platform::formatDateText")
            << "ICU cannot write a date for " << Log::Key("Locale") << locale << Log::sep << u_errorName(status);
        return std::string();
    }
    text.resize(static_cast<size_t>(length));
    return Utils::toUtf8(text);
}

} // namespace Platform
