#include "config/TreeChanges.h"

#include <cstring>
#include <vector>

namespace Configuration
{

namespace
{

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

struct Step
{
    const ConfigNode* from;
    ConfigNode* to;
    const ConfigNode* unchanged;
};

} // namespace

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
        const Step step = pending.back();
        pending.pop_back();
        for (const auto& value : step.from->values())
        {
            if (value->type() == ConfigValueType::None)
                continue;
            const ConfigValue* before = valueNamed(step.unchanged, value->name());
            if (step.unchanged && before && sameValue(*before, *value))
                continue;
            // Names in a tree never hold "/" (paths split there), so a name is its own path.
            setLike(*value, *step.to->getOrCreateValue(value->name()));
        }
        for (const auto& child : step.from->children())
            pending.push_back({child.get(), step.to->getOrCreateNode(child->name()),
                               childNamed(step.unchanged, child->name())});
    }
}

} // namespace Configuration
