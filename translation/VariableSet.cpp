/*
 * Implements the lookups and stores of a set whose values are all kept as text. Lookups walk from
 * this set up the parent chain and stop at the first hit, while the typed setters turn their value
 * into text and pass through store, which touches this set alone. A name stored here therefore
 * hides the same name in a parent without changing it.
 */
#include "translation/VariableSet.h"

#include "core/ObjectDescriber.h"
#include "core/ToString.h"

namespace Translation
{

namespace
{

// find returns a reference, so its answer for a missing name must outlive the call; a static text
// does.
const std::string& sharedEmptyText()
{
    static const std::string empty;
    return empty;
}

} // namespace

const std::string& VariableSet::find(const std::string& name) const
{
    for (const VariableSet* set = this; set; set = set->FParent.get())
    {
        const auto found = set->FVars.find(name);
        if (found != set->FVars.end())
            return found->second;
    }
    return sharedEmptyText();
}

// Tells a variable stored as empty text from a missing one, which find answers alike.
bool VariableSet::has(const std::string& name) const
{
    for (const VariableSet* set = this; set; set = set->FParent.get())
        if (set->FVars.count(name) != 0)
            return true;
    return false;
}

// Without overwrite an existing value stays: setting "1" and then "2" under one name leaves "1",
// and only replace changes it.
void VariableSet::store(const std::string& name, std::string text, bool overwrite)
{
    if (overwrite)
        FVars.insert_or_assign(name, std::move(text));
    else
        FVars.try_emplace(name, std::move(text));
}

void VariableSet::set(const std::string& name, bool value)
{
    store(name, value ? "true" : "false", false);
}

void VariableSet::set(const std::string& name, int32_t value)
{
    store(name, Utils::toString(value), false);
}

void VariableSet::set(const std::string& name, uint32_t value)
{
    store(name, Utils::toString(value), false);
}

void VariableSet::set(const std::string& name, uint64_t value)
{
    store(name, Utils::toString(value), false);
}

void VariableSet::set(const std::string& name, const char* value)
{
    store(name, Utils::toString(value), false);
}

void VariableSet::set(const std::string& name, const std::string& value)
{
    store(name, value, false);
}

void VariableSet::set(const std::string& name, ErrorCodes::EResult value)
{
    store(name, ErrorCodes::resultName(value), false);
}

void VariableSet::replace(const std::string& name, const char* value)
{
    store(name, Utils::toString(value), true);
}

void VariableSet::describe(ObjectDescriber& d) const
{
    d.field("FVars", FVars, true);
}

} // namespace Translation
