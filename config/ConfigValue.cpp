/*
 * Stores one setting as an integer, a string or a float and converts it when it is read as another
 * type. The type field decides which payload a getter uses, and the setters keep the two in step.
 * Reading text or floats as integers goes through the two clamping helpers.
 */
#include "config/ConfigValue.h"

#include "core/ToString.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Configuration
{

namespace
{

constexpr int64_t intMin = std::numeric_limits<int32_t>::min();
constexpr int64_t intMax = std::numeric_limits<int32_t>::max();

// The blanks atoi skips in the "C" locale, whatever locale is set.
bool isCBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

// "  -12abc" gives -12. Only one sign is taken, so "+-5" gives 0.
int32_t parseClampedInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && isCBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t magnitude = 0;
    // The cap is one above the 32-bit maximum so that -2147483648 can still be reached; a positive
    // value is cut to 2147483647 below. Capping at each digit also keeps the 64-bit product from
    // overflowing, however long the text is.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), intMax + 1);
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(std::clamp(value, intMin, intMax));
}

int32_t clampedTruncation(double value)
{
    // NaN fails both comparisons below, and casting it or an out-of-range value to an integer is
    // undefined, so all three tests come before the cast.
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(intMin))
        return static_cast<int32_t>(intMin);
    if (value >= static_cast<double>(intMax))
        return static_cast<int32_t>(intMax);
    return static_cast<int32_t>(value);
}

int32_t ConfigValue::getInt() const
{
    switch (FType)
    {
    case ConfigValueType::Integer:
        return FInteger;
    case ConfigValueType::String:
        return parseClampedInt(FText);
    case ConfigValueType::Float:
        return clampedTruncation(FFloat);
    case ConfigValueType::None:
        break;
    }
    return 0;
}

std::string ConfigValue::getString() const
{
    switch (FType)
    {
    case ConfigValueType::Integer:
        return std::to_string(FInteger);
    case ConfigValueType::Float:
        return Utils::toString(FFloat);
    case ConfigValueType::String:
    case ConfigValueType::None:
        break;
    }
    // For type None the text is still empty, because no setter has run.
    return FText;
}

// Text is not parsed here: a string reads as 0, like a value never set. Large integers may be
// rounded, as 16777217 becomes 16777216.
float ConfigValue::getFloat() const
{
    switch (FType)
    {
    case ConfigValueType::Float:
        return FFloat;
    case ConfigValueType::Integer:
        return static_cast<float>(FInteger);
    case ConfigValueType::String:
    case ConfigValueType::None:
        break;
    }
    return 0.0f;
}

void ConfigValue::setInt(int32_t value)
{
    FType = ConfigValueType::Integer;
    FInteger = value;
    FText.clear();
    FFloat = 0.0f;
}

void ConfigValue::setString(const std::string& value)
{
    FType = ConfigValueType::String;
    FText = value;
    FInteger = 0;
    FFloat = 0.0f;
}

void ConfigValue::setFloat(float value)
{
    FType = ConfigValueType::Float;
    FFloat = value;
    FText.clear();
    FInteger = 0;
}

} // namespace Configuration
