#include "core/NumberFormat.h"

#include <algorithm>

namespace Utils
{

namespace
{

using Wide = unsigned __int128;

std::string digitsOf(Wide value)
{
    std::string out;
    do
    {
        out += static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

std::string padLeft(std::string digits, size_t width)
{
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

uint64_t powerOfTen(uint32_t exponent)
{
    uint64_t value = 1;
    for (uint32_t i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

std::string formatSize(uint64_t count, uint32_t integerDigits, uint32_t fractionDigits, bool binary)
{
    if (count == 0)
        return "0";
    // More than 19 integer digits hold every 64-bit count: no unit then.
    const bool stepsAllowed = integerDigits <= 19;
    const uint64_t threshold = powerOfTen(std::max<uint32_t>(integerDigits, 1));
    const uint32_t kept = std::min<uint32_t>(fractionDigits, 3);
    static const char unitLetters[] = " kMGTP";

    uint64_t remainder = 0;
    int steps = 0;
    while (stepsAllowed && count >= threshold && steps < 5)
    {
        if (binary)
        {
            remainder = ((count % 1024) * 1000) >> 10;
            count /= 1024;
        }
        else
        {
            remainder = count % 1000;
            count /= 1000;
        }
        ++steps;
    }

    std::string out = digitsOf(count);
    if (kept > 0)
        out += '.' + padLeft(digitsOf(remainder), 3).substr(0, kept);
    if (steps > 0)
    {
        out += ' ';
        out += unitLetters[steps];
    }
    return out;
}

} // namespace

std::string toStringZeroPadded(uint64_t value, uint32_t width)
{
    return padLeft(digitsOf(value), width);
}

std::string formatPercent(uint64_t part, uint64_t whole, uint32_t decimals)
{
    if (whole == 0)
        return "0";
    // 128-bit arithmetic: part x 100 x 10^decimals must not wrap for large counts.
    decimals = std::min<uint32_t>(decimals, 15);
    const Wide quotient = static_cast<Wide>(part) * 100u * powerOfTen(decimals) / whole;
    if (quotient == 0)
        return "0";
    std::string digits = padLeft(digitsOf(quotient), decimals + 1);
    if (decimals > 0)
        digits.insert(digits.size() - decimals, 1, '.');
    return digits;
}

std::string formatDecimalSize(uint64_t count, uint32_t integerDigits, uint32_t fractionDigits)
{
    return formatSize(count, integerDigits, fractionDigits, false);
}

std::string formatBinarySize(uint64_t count, uint32_t integerDigits, uint32_t fractionDigits)
{
    return formatSize(count, integerDigits, fractionDigits, true);
}

} // namespace Utils
