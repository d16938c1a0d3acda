#pragma once

#include <stdexcept>

namespace OEM
{

// A lookup in the OEM data that cannot be answered: a missing group or value,
// an index out of range, a climb above the root.
class OEMError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace OEM
