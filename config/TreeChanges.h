#pragma once

#include "config/ConfigNode.h"

#include <memory>

namespace Configuration
{

// Sets every value of `from` that has a type at the same place in `to`,
// making the nodes and values on the way; values of `to` that `from` does
// not hold stay. With `unchanged`, a value equal to the one at the same
// place there (same type and payload) is left out: only what changed since
// then is put over.
void putValuesOver(const ConfigNode& from, ConfigNode& to, const ConfigNode* unchanged = nullptr);

// Puts over `stored` what `session` changed since `baseline` (the tree it
// started from): values set or changed are set, values (and whole nodes)
// that the baseline held and the session no longer holds are removed. A
// value the session left as it was keeps what `stored` holds, so another
// writer's save of it stays; a node emptied by the removals goes too.
void putChangesOver(const ConfigNode& session, const ConfigNode& baseline, ConfigNode& stored);

// A copy of `tree`: its values with a type, and all its nodes.
std::unique_ptr<ConfigNode> copyTree(const ConfigNode& tree);

// Same type and payload (floats by their bits).
bool sameValue(const ConfigValue& a, const ConfigValue& b);

} // namespace Configuration
