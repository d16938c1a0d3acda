#include "app/gui/KIVReport.h"

#include <cstdint>

namespace
{

constexpr const char* offSuffix = ":off";

// The leading base-10 integer, as sscanf("%i")'s caller expects: no digits
// give 0; the value is kept within 32 bits.
int32_t leadingNumber(const std::string& text)
{
    int64_t number = 0;
    size_t index = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+'))
        index = 1;
    for (; index < text.size() && text[index] >= '0' && text[index] <= '9'; ++index)
    {
        number = number * 10 + (text[index] - '0');
        if (number > INT32_MAX)
            number = INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -number : number);
}

} // namespace

bool KIVReport::isRowSelected(const std::string& cellText)
{
    const std::string suffix = offSuffix;
    return !(cellText.size() >= suffix.size() &&
             cellText.compare(cellText.size() - suffix.size(), suffix.size(), suffix) == 0);
}

std::string KIVReport::setRowSelected(const std::string& cellText, bool selected)
{
    return std::to_string(leadingNumber(cellText)) + (selected ? ":on" : offSuffix);
}
