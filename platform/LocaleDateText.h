#pragma once

#include "core/TimeValues.h"

#include <string>

namespace Platform
{

// The three forms of a moment in the user's own way of writing it: the time
// without seconds, the long date and the short date.
enum EDateTextStyle
{
    dtsShortTime,
    dtsLongDate,
    dtsShortDate,
};

// The locale that dates and times are written in: LC_ALL, else LC_TIME, else
// LANG, as an ICU locale id ("de_DE.UTF-8@euro" -> "de_DE"). "C", "POSIX" and
// nothing set give "en_US_POSIX".
std::string userFormatLocale();

// `time` as ICU writes it in `style` for `locale`, as UTF-8, on the wall clock
// of the local zone (localtime_r, so the same TZ as the calendar numbers) or
// of UTC. Empty, with a log line, when ICU refuses.
std::string formatDateText(EDateTextStyle style, Utils::Time time, bool local, const std::string& locale);

} // namespace Platform
