/*
 * Picks the translation that answers a request and hands out the resulting text. setLanguage sets
 * FCurrentTranslation and FCurrentLanguage together and then notifies the handler; translate works
 * from that pair, trying the selected translation, its base language and English in turn. Texts
 * built during expansion live in a fixed ring filled through takeResultSlot, so references to them
 * are short-lived. Shared ownership lets the selected translation outlast clear, which empties the
 * map but not the selection.
 */
#include "translation/TranslationManager.h"

#include "core/Log.h"
#include "core/ObjectDescriber.h"
#include "core/StringUtils.h"
#include "core/TextConversion.h"
#include "platform/UILanguage.h"
#include "translation/SystemLanguage.h"

namespace Translation
{

namespace
{

// A ring text that grew this large gives its memory back when reused.
constexpr size_t keptSlotCapacity = 64 * 1024;

} // namespace

TranslationManager::TranslationManager(TranslationEventHandler* handler) : FEventHandler(handler) {}

TranslationManager::~TranslationManager()
{
    // Translations and samples go before the Lua state, which member order
    // alone would destroy first.
    FCurrentTranslation.reset();
    FTranslations.clear();
    FSamples.clear();
}

void TranslationManager::clear()
{
    FTranslations.clear();
    FGlobalVariables = VariableSet();
    FLuaVM.reset();
    FSamples.clear();
    // Swapping with a temporary releases the memory, which clear on the string would usually keep.
    // References handed out from the ring earlier lose their text here.
    for (std::string& result : FResults)
        std::string().swap(result);
    FResultCounter = 0;
    FTranslationPath.clear();
}

bool TranslationManager::addTranslation(const SystemLanguage& record)
{
    if (FTranslations.count(record.ID) != 0)
    {
        LOG_OBJECT(Log::levError, "Translation::TranslationManager::addTranslation")
            << "Translation ID " << record.ID << " already exists";
        return false;
    }
    FTranslations.emplace(record.ID, std::make_shared<Translation>(this, record));
    return true;
}

Translation* TranslationManager::getTranslation(const std::string& id) const
{
    const auto found = FTranslations.find(id);
    return found == FTranslations.end() ? nullptr : found->second.get();
}

void TranslationManager::getTranslationIDs(std::set<std::string>& ids) const
{
    ids.clear();
    for (const auto& [id, translation] : FTranslations)
        ids.insert(id);
}

bool TranslationManager::removeTranslation(const std::string& id)
{
    const auto found = FTranslations.find(id);
    if (found == FTranslations.end())
        return false;
    const bool selected = found->second == FCurrentTranslation;
    FTranslations.erase(found);
    if (selected)
    {
        FCurrentTranslation.reset();
        // Removing a selected "en" ends with nothing selected, since setLanguage no longer finds
        // it.
        setDefaultLanguage();
    }
    return true;
}

void TranslationManager::removeString(const std::string& id)
{
    FDefinitions.remove(id);
    FSamples.erase(id);
    for (const auto& [translationID, translation] : FTranslations)
        translation->removeString(id);
}

// With FCurrentLanguage "de/at" and ISOLanguageID "de" this gives the "de" translation if it is
// loaded. When both are "de" it gives null, as the selected translation has been tried already.
Translation* TranslationManager::languageFallback(const Translation& selected) const
{
    const std::string& language = selected.FTranslationInfo.ISOLanguageID;
    return language != FCurrentLanguage ? getTranslation(language) : nullptr;
}

Translation* TranslationManager::englishFallback(const Translation& selected) const
{
    return selected.FTranslationInfo.ISOLanguageID != "en" ? getTranslation("en") : nullptr;
}

// The first call's text is dropped; it runs for the recordRequest inside getString. The source is
// expanded last, so the returned reference is the newest result.
const std::string& TranslationManager::expandRecorded(Translation& selected, Translation& source,
                                                      const std::string& id, const VariableSet* variables)
{
    // The recording belongs to the selected language too, although its text
    // comes from elsewhere.
    if (FDefinitionEnabled || FSamplingEnabled)
        selected.getString(id, variables);
    return source.getString(id, variables);
}

const std::string& TranslationManager::translate(const std::string& id, const VariableSet* variables)
{
    if (!FCurrentTranslation)
        return FEmptyText;
    if (!variables)
        variables = &FEmptyVariables;
    // Kept alive for the expansion, whatever Lua code does meanwhile.
    const std::shared_ptr<Translation> selected = FCurrentTranslation;
    ExpansionBudget::Level level(FBudget, &id);

    // hasString is asked first because getString does not report a miss: it would walk its own
    // chain and end in a marker.
    if (selected->hasString(id))
        return selected->getString(id, variables);
    if (FFallbackEnabled)
    {
        // The chain in Translation::fallBack goes from "de/at" to "at" and "en"; this step is what
        // reaches "de".
        Translation* language = languageFallback(*selected);
        if (language && language->hasString(id))
            return expandRecorded(*selected, *language, id, variables);
        Translation* english = englishFallback(*selected);
        if (english && english->hasString(id))
            return expandRecorded(*selected, *english, id, variables);
    }
    // Reached when no candidate tried above has the id: the call still records it and gives what
    // the fallback chain finds, else "[UDS:id]".
    return selected->getString(id, variables);
}

std::wstring TranslationManager::translateWide(const std::string& id, const VariableSet* variables)
{
    return Utils::toWide(translate(id, variables));
}

// Asks the same candidates in the same order as translate, without expanding or recording; a
// change to one order belongs in both.
bool TranslationManager::hasString(const std::string& id) const
{
    if (!FCurrentTranslation)
        return false;
    if (FCurrentTranslation->hasString(id))
        return true;
    if (!FFallbackEnabled)
        return false;
    const Translation* language = languageFallback(*FCurrentTranslation);
    if (language && language->hasString(id))
        return true;
    const Translation* english = englishFallback(*FCurrentTranslation);
    return english && english->hasString(id);
}

void TranslationManager::notifyLanguageChanged()
{
    if (FEventHandler)
        FEventHandler->languageChanged();
}

// Both fields are cleared before the handler runs, so it sees the finished state.
void TranslationManager::deselect()
{
    FCurrentTranslation.reset();
    FCurrentLanguage.clear();
    notifyLanguageChanged();
}

// An id that is not loaded is retried once without its country: "de/at" becomes "de", and
// FCurrentLanguage then holds "de". The shortened id has no slash, so the recursion stops there,
// and only the last call notifies. A failed search drops the previous selection.
bool TranslationManager::setLanguage(const std::string& id)
{
    const auto found = FTranslations.find(id);
    if (found != FTranslations.end())
    {
        FCurrentTranslation = found->second;
        FCurrentLanguage = id;
        notifyLanguageChanged();
        return true;
    }
    const size_t slash = id.find('/');
    if (slash != std::string::npos)
        return setLanguage(id.substr(0, slash));
    deselect();
    return false;
}

bool TranslationManager::setAnyLanguage()
{
    if (FTranslations.empty())
        return false;
    // The map is sorted by id, so "de" wins over "en".
    return setLanguage(FTranslations.begin()->first);
}

bool TranslationManager::setUserLanguage()
{
    // No language at all (C, POSIX, nothing set) selects nothing, like an id
    // that is not loaded.
    const std::string language = Platform::userInterfaceLanguage();
    if (language.empty())
    {
        LOG_OBJECT(Log::levInfo, "Translation::TranslationManager::setUserLanguage")
            << "The environment names no user interface language";
        deselect();
        return false;
    }
    // Ids are compared exactly and language file names yield lower-case ids, so the case is folded
    // first.
    return setLanguage(Utils::toLowerAsciiLetters(language));
}

bool TranslationManager::setSystemLanguage(const std::string& rootFolder)
{
    const std::string language = Platform::systemInterfaceLanguage(rootFolder);
    if (language.empty())
    {
        LOG_OBJECT(Log::levInfo, "Translation::TranslationManager::setSystemLanguage")
            << "The locale settings under " << Log::Key("Root") << rootFolder << " name no language";
        deselect();
        return false;
    }
    return setLanguage(Utils::toLowerAsciiLetters(language));
}

bool TranslationManager::setDefaultLanguage()
{
    return setLanguage("en");
}

std::string& TranslationManager::takeResultSlot()
{
    ++FResultCounter;
    // The counter rises before use, so a fresh ring starts at slot 1 and reaches slot 0 last, when
    // 512 % 512 gives 0.
    std::string& slot = FResults[FResultCounter % resultRingSize];
    if (slot.capacity() > keptSlotCapacity)
        std::string().swap(slot);
    else
        slot.clear();
    return slot;
}

void TranslationManager::describe(ObjectDescriber& d) const
{
    d.field("FDefinitionEnabled", FDefinitionEnabled);
    d.field("FSamplingEnabled", FSamplingEnabled);
    d.field("FSamplesPerString", FSamplesPerString);
    d.field("FGlobalVariables", FGlobalVariables);
    // Only the address is given, so the translation's contents stay out of the description.
    d.field("FCurrentTranslation", static_cast<const void*>(FCurrentTranslation.get()));
    d.field("FCurrentLanguage", FCurrentLanguage);
    d.field("FCurrentEffectiveLanguage", FCurrentEffectiveLanguage);
}

} // namespace Translation
