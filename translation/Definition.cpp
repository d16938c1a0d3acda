/*
 * Keeps the variable names known for each string id and converts them from and to XML. Reading
 * goes through the same lookup and insertion as other callers, and the ordered containers make the
 * written result sorted and free of duplicates.
 */
#include "translation/Definition.h"

namespace Translation
{

void Definition::addVariable(const char* name)
{
    // A "Variable" element without "Name" arrives here as null and is skipped; a std::string
    // cannot be built from null.
    if (name)
        FVariables.insert(name);
}

Definition* DefinitionSet::add(const std::string& id)
{
    // An existing entry is left untouched; a new one holds null until the next step fills it. The
    // returned pointer survives changes to other ids, but not the removal of its own.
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

namespace Translation
{

bool DefinitionSet::read(const XML::Element& root)
{
    if (std::string(root.Value()) != "TranslationDefinition")
        return false;
    for (const XML::Element* string = root.FirstChildElement("String"); string;
         string = string->NextSiblingElement("String"))
    {
        const char* id = string->Attribute("ID");
        if (!id)
            return false;
        // An id that is already known, from an earlier file or twice in this one, gathers the
        // variables of both.
        Definition* definition = get(id);
        if (!definition)
            definition = add(id);
        for (const XML::Element* variable = string->FirstChildElement("Variable"); variable;
             variable = variable->NextSiblingElement("Variable"))
            definition->addVariable(variable->Attribute("Name"));
    }
    return true;
}

bool DefinitionSet::write(XML::Element& root) const
{
    for (const auto& [id, definition] : FEntries)
    {
        auto string = std::make_unique<XML::Element>("String");
        string->SetAttribute("ID", id.c_str());
        for (const std::string& name : definition->variables())
        {
            auto variable = std::make_unique<XML::Element>("Variable");
            variable->SetAttribute("Name", name.c_str());
            // The parent takes over the element, so the unique_ptr must let go of it.
            string->LinkEndChild(variable.release());
        }
        root.LinkEndChild(string.release());
    }
    return true;
}

} // namespace Translation
