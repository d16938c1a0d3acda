#pragma once

#include <cstdint>
#include <string>

namespace Utils
{

// Decimal digits left-padded with '0' to the width; longer numbers are kept whole.
std::string toStringZeroPadded(uint64_t value, uint32_t width);

// part / whole in percent with the given number of decimals, cut, not rounded:
// (1, 3, 2) gives 33.33. "0" when whole or the result is 0. No decimals write
// no "."; more than 15 are taken as 15.
std::string formatPercent(uint64_t part, uint64_t whole, uint32_t decimals);

// A count in units of 1000 (k, M, G, T, P) once it has more than integerDigits
// digits, with up to three cut fraction digits: (1536, 3, 2) gives "1.53 k".
// No fraction digits write no ".".
std::string formatDecimalSize(uint64_t count, uint32_t integerDigits, uint32_t fractionDigits);

// The same in units of 1024: (1536, 3, 2) gives "1.50 k".
std::string formatBinarySize(uint64_t count, uint32_t integerDigits, uint32_t fractionDigits);

} // namespace Utils
