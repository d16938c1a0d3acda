#pragma once

#include "translation/StringEntry.h"
#include "translation/TranslationInfo.h"
#include "platform/XML.h"

#include <map>
#include <memory>
#include <set>
#include <string>

class ObjectDescriber;

namespace Translation
{

class SystemLanguage;
class TranslationManager;
class VariableSet;

// One loaded language: its strings and the guard against strings that refer
// to themselves.
class Translation
{
public:
    explicit Translation(TranslationManager* manager);
    Translation(TranslationManager* manager, const SystemLanguage& record);
    ~Translation();
    Translation(const Translation&) = delete;
    Translation& operator=(const Translation&) = delete;

    // This translation's own entry, without looking elsewhere.
    StringEntry* findString(const std::string& id) const;
    void removeString(const std::string& id);

    // The text of `id` for the request's variables: from this translation or
    // its ParentID chain, else from the next language of the fallback chain,
    // else "[UDS:id]". Markers stand in for self-references and for
    // expansions past their bounds.
    const std::string& getString(const std::string& id, const VariableSet* variables);
    // This translation or one along its ParentID chain has `id`.
    bool hasString(const std::string& id) const;
    StringEntry* lookupString(const std::string& id) const;
    // The loaded translation named by ParentID, or null.
    Translation* getParent() const;

    // Replaces info and strings by those of a language file's root element;
    // on false the translation keeps what it had.
    bool loadFromXML(const XML::Element& element);
    // Writes info and strings (in id order) into `element`.
    bool saveToXML(XML::Element& element) const;

    void describe(ObjectDescriber& d) const;

    TranslationManager* FManager;
    TranslationInfo FTranslationInfo;
    std::map<std::string, std::unique_ptr<StringEntry>> FStrings;
    std::set<std::string> FCallStackIDs;

private:
    const std::string& expandFound(const std::string& id, const VariableSet* variables);
    const std::string& fallBack(const std::string& id, const VariableSet* variables);
};

// The language id after `id` in the fallback chain that starts at `current`
// (de/at, at, en), or false when `id` is not in it or is its last element.
bool nextFallbackLanguage(const std::string& current, const std::string& id, std::string& next);

} // namespace Translation
