#pragma once

#include "config/ConfigNode.h"

namespace Configuration
{

// Sets every value of `from` that has a type at the same place in `to`,
// making the nodes and values on the way; values of `to` that `from` does
// not hold stay. With `unchanged`, a value equal to the one at the same
// place there (same type and payload) is left out: only what changed since
// then is put over.
void putValuesOver(const ConfigNode& from, ConfigNode& to, const ConfigNode* unchanged = nullptr);

// Same type and payload (floats by their bits).
bool sameValue(const ConfigValue& a, const ConfigValue& b);

} // namespace Configuration
