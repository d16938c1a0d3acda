/*
 * Merges settings trees by comparing three of them: what a session started from, what it holds
 * now, and what is stored. putChangesOver first removes from the stored tree what the session
 * dropped, then puts over it the values the session set or changed; the rest of the stored tree
 * stays. copyTree uses the same value walk without a baseline, so nothing is held back. Both walks
 * keep their open work in a list and match nodes and values by name.
 */
#include "config/TreeChanges.h"

#include <cstring>
#include <vector>

namespace Configuration
{

namespace
{

// A null node gives null, so a walk can go on below a node that one of the trees lacks.
const ConfigNode* childNamed(const ConfigNode* node, const std::string& name)
{
    if (!node)
        return nullptr;
    const int index = node->indexOfNode(name);
    return index < 0 ? nullptr : node->children()[static_cast<size_t>(index)].get();
}

const ConfigValue* valueNamed(const ConfigNode* node, const std::string& name)
{
    if (!node)
        return nullptr;
    const int index = node->indexOfValue(name);
    return index < 0 ? nullptr : node->values()[static_cast<size_t>(index)].get();
}

// A source of type None leaves the target as it was.
void setLike(const ConfigValue& from, ConfigValue& to)
{
    switch (from.type())
    {
    case ConfigValueType::Integer: to.setInt(from.getInt()); break;
    case ConfigValueType::String: to.setString(from.getString()); break;
    case ConfigValueType::Float: to.setFloat(from.getFloat()); break;
    case ConfigValueType::None: break;
    }
}

// One pair of nodes still to be handled. With `unchanged` null, each typed value of `from` is
// copied.
struct Step
{
    const ConfigNode* from;
    ConfigNode* to;
    const ConfigNode* unchanged;
};

} // namespace

// The type counts too: Integer 1 and Float 1.0 differ.
bool sameValue(const ConfigValue& a, const ConfigValue& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type())
    {
    case ConfigValueType::Integer: return a.getInt() == b.getInt();
    case ConfigValueType::String: return a.getString() == b.getString();
    case ConfigValueType::Float:
    {
        const float x = a.getFloat();
        const float y = b.getFloat();
        // Compares the bits, so a NaN equals its own copy and is not taken for a change, while 0.0
        // and -0.0 differ.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case ConfigValueType::None: return true;
    }
    return false;
}

void putValuesOver(const ConfigNode& from, ConfigNode& to, const ConfigNode* unchanged)
{
    // A loop over a list of steps: trees may nest far deeper than the stack allows.
    std::vector<Step> pending{{&from, &to, unchanged}};
    while (!pending.empty())
    {
        // Copied out, because the pop ends the element and the pushes below may move the list.
        const Step step = pending.back();
        pending.pop_back();
        for (const auto& value : step.from->values())
        {
            if (value->type() == ConfigValueType::None)
                continue;
            const ConfigValue* before = valueNamed(step.unchanged, value->name());
            // With 5 in the baseline and 6 stored, a session still at 5 leaves the 6, while a
            // session at 7 writes 7.
            if (step.unchanged && before && sameValue(*before, *value))
                continue;
            // Names in a tree never hold "/" (paths split there), so a name is its own path.
            setLike(*value, *step.to->getOrCreateValue(value->name()));
        }
        // Child nodes are made in `to` even when none of their values changed. The pointers kept
        // in the list stay valid, as the nodes are held through smart pointers.
        for (const auto& child : step.from->children())
            pending.push_back({child.get(), step.to->getOrCreateNode(child->name()),
                               childNamed(step.unchanged, child->name())});
    }
}

namespace
{

struct RemovalStep
{
    const ConfigNode* baseline;
    const ConfigNode* session; // null: the session dropped the whole node
    ConfigNode* stored;
};

// An untyped value counts as absent, the same as in saving.
bool holdsTypedValue(const ConfigNode* node, const std::string& name)
{
    const ConfigValue* value = valueNamed(node, name);
    return value && value->type() != ConfigValueType::None;
}

ConfigNode* storedChild(ConfigNode* node, const std::string& name)
{
    const int index = node->indexOfNode(name);
    return index < 0 ? nullptr : node->children()[static_cast<size_t>(index)].get();
}

// Removes from `stored` what the baseline held and the session no longer
// does. Nodes emptied on the way are removed once their own children were
// looked at, so each is visited after everything below it.
void removeDropped(const ConfigNode& session, const ConfigNode& baseline, ConfigNode& stored)
{
    std::vector<RemovalStep> pending{{&baseline, &session, &stored}};
    std::vector<std::pair<ConfigNode*, std::string>> emptied; // parent, child name; deepest last
    while (!pending.empty())
    {
        const RemovalStep step = pending.back();
        pending.pop_back();
        // A value the session dropped goes even if the stored one was changed since. Below a
        // dropped node the session is null, so all typed baseline values there are candidates.
        for (const auto& value : step.baseline->values())
            if (value->type() != ConfigValueType::None && !holdsTypedValue(step.session, value->name()) &&
                step.stored->indexOfValue(value->name()) >= 0)
                step.stored->removeValue(value->name());
        for (const auto& child : step.baseline->children())
        {
            ConfigNode* storedNode = storedChild(step.stored, child->name());
            // Nothing is stored below this node, so there is nothing to remove.
            if (!storedNode)
                continue;
            const ConfigNode* sessionNode = childNamed(step.session, child->name());
            if (!sessionNode)
                emptied.emplace_back(step.stored, child->name());
            pending.push_back({child.get(), sessionNode, storedNode});
        }
    }
    // Backwards, so that for a dropped "a" with a child "b", "b" goes first and may leave "a"
    // empty. It also keeps each parent pointer valid until its own entries are done.
    for (auto it = emptied.rbegin(); it != emptied.rend(); ++it)
    {
        const ConfigNode* node = storedChild(it->first, it->second);
        // A node still holding something, such as a value another process added, stays.
        if (node && node->values().empty() && node->children().empty())
            it->first->removeNode(it->second);
    }
}

} // namespace

void putChangesOver(const ConfigNode& session, const ConfigNode& baseline, ConfigNode& stored)
{
    removeDropped(session, baseline, stored);
    putValuesOver(session, stored, &baseline);
}

// Values of type None are not carried over; nodes without values are.
std::unique_ptr<ConfigNode> copyTree(const ConfigNode& tree)
{
    auto copy = std::make_unique<ConfigNode>(tree.name());
    putValuesOver(tree, *copy);
    return copy;
}

} // namespace Configuration
