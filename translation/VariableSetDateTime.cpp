/*
 * Breaks one point in time into separate text variables that share a prefix, so a text can use the
 * parts or the ready-made locale forms.
 */
#include "translation/VariableSet.h"

#include "core/ToString.h"
#include "platform/LocaleDateText.h"

namespace Translation
{

namespace
{

// Weekdays count from 0 for Sunday; a number outside 0 to 6 gives the empty text instead of
// reading past the table.
const char* weekdayName(int32_t weekday)
{
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return weekday >= 0 && weekday < 7 ? names[weekday] : "";
}

} // namespace

// Each name is stored on its own: without overwrite, a Year already present under the prefix stays
// while the missing parts are added.
void VariableSet::setDateTime(const std::string& prefix, Utils::Time time, bool local, bool overwrite)
{
    const Utils::TimeParts parts = local ? Utils::localTimeParts(time) : Utils::utcTimeParts(time);
    const std::string locale = Platform::userFormatLocale();
    const auto text = [&](Platform::EDateTextStyle style) { return Platform::formatDateText(style, time, local, locale); };

    // TimeParts counts months from 0.
    store(prefix + "Year", Utils::toString(parts.year), overwrite);
    store(prefix + "Month", Utils::toString(parts.month + 1), overwrite);
    store(prefix + "Day", Utils::toString(parts.day), overwrite);
    store(prefix + "Hour", Utils::toString(parts.hour), overwrite);
    store(prefix + "Minute", Utils::toString(parts.minute), overwrite);
    store(prefix + "Second", Utils::toString(parts.second), overwrite);
    store(prefix + "WeekDay", weekdayName(parts.weekday), overwrite);
    // The time counts microseconds, so 1500000 gives 1; unlike the parts above, this value is the
    // same for local time and UTC.
    store(prefix + "TimeStamp", Utils::toString(time / 1000000), overwrite);
    store(prefix + "Time", text(Platform::dtsShortTime), overwrite);
    store(prefix + "DateLong", text(Platform::dtsLongDate), overwrite);
    store(prefix + "DateShort", text(Platform::dtsShortDate), overwrite);
}

} // namespace Translation
