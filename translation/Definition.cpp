#include "translation/Definition.h"

namespace Translation
{

void Definition::addVariable(const char* name)
{
    if (name)
        FVariables.insert(name);
}

Definition* DefinitionSet::add(const std::string& id)
{
    auto [place, added] = FEntries.try_emplace(id);
    if (!added)
        return nullptr;
    place->second = std::make_unique<Definition>(id);
    return place->second.get();
}

Definition* DefinitionSet::get(const std::string& id) const
{
    const auto found = FEntries.find(id);
    return found == FEntries.end() ? nullptr : found->second.get();
}

void DefinitionSet::remove(const std::string& id)
{
    FEntries.erase(id);
}

void DefinitionSet::getIDs(std::set<std::string>& ids) const
{
    ids.clear();
    for (const auto& [id, definition] : FEntries)
        ids.insert(id);
}

} // namespace Translation
