#pragma once

#include <cstdint>

namespace Devices::Linux
{

// a times b, or the largest value when the product does not fit: a size
// counted in units never wraps round to a small one.
inline uint64_t saturatingProduct(uint64_t a, uint64_t b)
{
    if (a != 0 && b > UINT64_MAX / a)
        return UINT64_MAX;
    return a * b;
}

} // namespace Devices::Linux
