/*
 * Finds a string by id and expands it, moving on to other languages when this one lacks it.
 * getString checks the bounds and records the request; then expandFound expands an entry of this
 * translation or its parents, or fallBack passes the request to the next loaded language after
 * this one in the manager's chain. That language's getString repeats the same steps, so the chain
 * is walked by recursion. FCallStackIDs holds the ids in expansion in this translation alone.
 */
#include "translation/Translation.h"

#include "core/ObjectDescriber.h"
#include "translation/SystemLanguage.h"
#include "translation/TranslationManager.h"

#include <vector>

namespace Translation
{

namespace
{

const std::string recursionMarker = "[RECURSION ERROR #1]";
const std::string tooDeepMarker = "[RECURSION ERROR #2]";

// Longest ids in expansion at once in one translation.
constexpr size_t maxCallStackIDs = 50;

// Removes the id from the guard on every way out of its expansion.
class CallStackEntry
{
public:
    // The id must not be in the set yet: otherwise insert adds nothing and the destructor would
    // drop the outer expansion's entry. The kept iterator stays valid while nested expansions
    // insert and erase other ids.
    CallStackEntry(std::set<std::string>& ids, const std::string& id) : FIDs(ids), FPlace(ids.insert(id).first) {}
    ~CallStackEntry() { FIDs.erase(FPlace); }
    CallStackEntry(const CallStackEntry&) = delete;
    CallStackEntry& operator=(const CallStackEntry&) = delete;

private:
    std::set<std::string>& FIDs;
    std::set<std::string>::iterator FPlace;
};

// The element after `element`: the text after its first "/" or "_", else
// "en" (after which, and after an empty element, the chain ends).
bool chainStep(const std::string& element, std::string& next)
{
    if (element.empty() || element == "en")
        return false;
    const size_t separator = element.find_first_of("/_");
    // "de/at" gives "at", and "at" gives "en"; "de" is not part of that chain.
    next = separator == std::string::npos ? std::string("en") : element.substr(separator + 1);
    return true;
}

} // namespace

// Walks the chain from current until it meets id, then reports the element behind it. The walk
// ends because each step shortens the element or moves to "en". next is written only on success.
bool nextFallbackLanguage(const std::string& current, const std::string& id, std::string& next)
{
    if (current.empty())
        return false;
    std::string element = current;
    for (;;)
    {
        std::string following;
        const bool more = chainStep(element, following);
        if (element == id)
        {
            if (more)
                next = std::move(following);
            return more;
        }
        if (!more)
            return false;
        element = std::move(following);
    }
}

Translation::Translation(TranslationManager* manager) : FManager(manager) {}

Translation::Translation(TranslationManager* manager, const SystemLanguage& record) : FManager(manager)
{
    FTranslationInfo.ID = record.ID;
    FTranslationInfo.ISOLanguageID = record.ISOLanguageID;
    FTranslationInfo.ISOCountryID = record.ISOCountryID;
    FTranslationInfo.EnglishLanguageName = record.EnglishLanguageName;
    FTranslationInfo.EnglishCountryName = record.EnglishCountryName;
    FTranslationInfo.LocalLanguageName = record.LocalLanguageName;
    FTranslationInfo.LocalCountryName = record.LocalCountryName;
    FTranslationInfo.ParentID = record.ParentID;
    FTranslationInfo.WindowsLocaleID = record.FLocaleID;
}

Translation::~Translation() = default;

StringEntry* Translation::findString(const std::string& id) const
{
    const auto found = FStrings.find(id);
    return found == FStrings.end() ? nullptr : found->second.get();
}

void Translation::removeString(const std::string& id)
{
    FStrings.erase(id);
}

Translation* Translation::getParent() const
{
    if (FTranslationInfo.ParentID.empty() || !FManager)
        return nullptr;
    return FManager->getTranslation(FTranslationInfo.ParentID);
}

StringEntry* Translation::lookupString(const std::string& id) const
{
    // A ParentID chain may loop (a translation naming itself, or two naming
    // each other): stop at a translation already seen.
    std::vector<const Translation*> seen;
    for (const Translation* translation = this; translation; translation = translation->getParent())
    {
        for (const Translation* earlier : seen)
            if (earlier == translation)
                return nullptr;
        if (StringEntry* entry = translation->findString(id))
            return entry;
        seen.push_back(translation);
    }
    return nullptr;
}

bool Translation::hasString(const std::string& id) const
{
    return lookupString(id) != nullptr;
}

const std::string& Translation::getString(const std::string& id, const VariableSet* variables)
{
    if (!variables)
        variables = &FManager->emptyVariables();
    // This comes before budget and recording, so a self-reference reaches neither; the constant
    // marker needs no ring slot.
    if (FCallStackIDs.count(id) != 0)
        return recursionMarker;
    // The comparison is strict: with 50 ids in expansion one more is admitted, with 51 the marker
    // is returned.
    if (FCallStackIDs.size() > maxCallStackIDs)
        return tooDeepMarker;

    ExpansionBudget& budget = FManager->expansionBudget();
    ExpansionBudget::Level level(budget, &id);
    if (!budget.admitReference())
        return tooDeepMarker;

    // Recording precedes the lookup, so ids this translation lacks are handed over as well.
    FManager->recordRequest(id, *variables);
    if (hasString(id))
        return expandFound(id, variables);
    return fallBack(id, variables);
}

const std::string& Translation::expandFound(const std::string& id, const VariableSet* variables)
{
    CallStackEntry entry(FCallStackIDs, id);
    // The lookup does not give null here, because getString calls this just after hasString found
    // the id.
    return lookupString(id)->text(variables);
}

const std::string& Translation::fallBack(const std::string& id, const VariableSet* variables)
{
    if (FManager->fallbackEnabled())
    {
        std::string language;
        // With "de/at" both current and this translation's ID, the first try is "at", then "en". A
        // translation outside the chain gets false at once and goes straight to the marker.
        bool more = nextFallbackLanguage(FManager->FCurrentLanguage, FTranslationInfo.ID, language);
        while (more)
        {
            // The first loaded language takes over completely: its own getString continues the
            // chain if it lacks the id too.
            if (Translation* fallback = FManager->getTranslation(language))
                return fallback->getString(id, variables);
            std::string following;
            more = nextFallbackLanguage(FManager->FCurrentLanguage, language, following);
            language = std::move(following);
        }
    }
    std::string& slot = FManager->takeResultSlot();
    slot.append("[UDS:").append(id).append("]");
    return slot;
}

void Translation::describe(ObjectDescriber& d) const
{
    d.field("FTranslationInfo", FTranslationInfo);
    d.field("FCallStackIDs", FCallStackIDs);
}

} // namespace Translation
