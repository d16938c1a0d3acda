#pragma once

#include "lua/LUACallback.h"
#include "lua/LUAVM.h"
#include "translation/Definition.h"
#include "translation/ExpansionBudget.h"
#include "translation/Translation.h"
#include "translation/TranslationEventHandler.h"
#include "translation/VariableSet.h"
#include "platform/XML.h"

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ObjectDescriber;

namespace Files
{
class File;
}

namespace Translation
{

class SystemLanguage;

// Holds every loaded translation and the selected one, turns a string id and
// a variable set into the text the user sees (with the language fallbacks),
// runs the Lua code of texts and, when asked, records which ids and values
// the program used. GUI thread only.
class TranslationManager : public LUA::LUACallback
{
public:
    static constexpr size_t resultRingSize = 512;
    // "expand" refuses to run from deeper Lua evaluations than this.
    static constexpr size_t maxLuaNesting = 10;

    explicit TranslationManager(TranslationEventHandler* handler);
    ~TranslationManager() override;
    TranslationManager(const TranslationManager&) = delete;
    TranslationManager& operator=(const TranslationManager&) = delete;

    // Drops the translations, global variables, samples, Lua state and ring;
    // keeps the selection, the definitions, the flags and the sample limit.
    void clear();

    // Loads the language files and "functions.lua" of `directory` afresh.
    // With `createDefault` a directory that yields nothing gives the built-in
    // English translation. True when a translation is loaded afterwards.
    bool startup(const std::wstring& directory, bool createDefault);
    bool startup(const std::string& directory, bool createDefault);
    // Whether the last startup found no usable file and made the built-in
    // English translation instead.
    bool startedWithBuiltInDefault() const { return FStartedWithBuiltInDefault; }
    // A file of the folder that the last startup could not use, told only
    // in the log: the caller decides what the user hears of it.
    struct RefusedFile
    {
        std::string id;     // the language its name promises; empty for the script
        std::string reason; // its path and why
    };
    const std::vector<RefusedFile>& refusedFiles() const { return FRefusedFiles; }
    // Writes every loaded translation into `directory` and deletes the
    // language files of the others. Nothing is logged.
    bool saveTranslations(const std::wstring& directory) const;

    // False, with an error line, when the record's ID is loaded already.
    bool addTranslation(const SystemLanguage& record);
    Translation* getTranslation(const std::string& id) const;
    void getTranslationIDs(std::set<std::string>& ids) const;
    // When it was the selected one, the default language is selected next.
    bool removeTranslation(const std::string& id);
    void removeString(const std::string& id);

    // The text stays valid until the next expansion of any text: copy it.
    // A null variable set counts as an empty one.
    const std::string& translate(const std::string& id, const VariableSet* variables);
    std::wstring translateWide(const std::string& id, const VariableSet* variables);
    bool hasString(const std::string& id) const;

    // Each is true when a translation is selected afterwards by this call.
    bool setLanguage(const std::string& id);
    bool setAnyLanguage();
    bool setUserLanguage();
    // `rootFolder` holds etc/default/locale or etc/locale.conf.
    bool setSystemLanguage(const std::string& rootFolder = "/");
    bool setDefaultLanguage();

    // The Lua function "expand": the text of its first argument, with the
    // variables of the innermost running Lua evaluation.
    void call(LUA::LUAValue& result, const std::vector<LUA::LUAValue>& arguments) override;
    // Runs the code of a code token with the global and the request's own
    // variables as Lua locals; the result lives in the ring.
    std::string& executeCode(const std::string& code, const VariableSet* variables);

    // What every string expansion hands over before its lookup.
    void recordRequest(const std::string& id, const VariableSet& variables);
    void addSample(const std::string& id, const VariableSet* variables);
    uint32_t getSampleCount(const std::string& id) const;
    const VariableSet* getSample(const std::string& id, uint32_t index) const;
    // Expands every known id in every translation once per recorded sample,
    // recording definitions and samples afresh.
    void updateDefinitions();
    const DefinitionSet& definitions() const { return FDefinitions; }

    // "lng.def" and "lng.smp": the file is read from its start; false when
    // it does not parse, has no root or a root of another name.
    bool loadDefinitions(Files::File& file);
    bool loadSamples(Files::File& file);
    // Writes the whole document into a file open for writing.
    bool saveDefinitions(Files::File& file) const;
    bool saveSamples(Files::File& file) const;
    // The documents as text, for a caller that replaces the file atomically.
    std::string definitionsText() const;
    std::string samplesText() const;
    // The "lng.def" root element: read merges its definitions into the
    // record (false for another root name, or at a "String" without "ID",
    // keeping what came before it); write appends one "String" per
    // definition, in id order.
    bool readDefinitions(const XML::Element& root);
    bool writeDefinitions(XML::Element& root) const;
    // Samples read go through addSample: merged, de-duplicated and limited
    // like recorded ones.
    bool readSamples(const XML::Element& root);
    bool writeSamples(XML::Element& root) const;

    // The next text of the ring, emptied. It stays intact until 512 further
    // ring results have been handed out.
    std::string& takeResultSlot();
    ExpansionBudget& expansionBudget() { return FBudget; }
    const VariableSet& emptyVariables() const { return FEmptyVariables; }
    bool fallbackEnabled() const { return FFallbackEnabled; }

    void describe(ObjectDescriber& d) const;

    bool FDefinitionEnabled = false;
    bool FSamplingEnabled = false;
    int32_t FSamplesPerString = 25;
    VariableSet FGlobalVariables;
    std::string FCurrentLanguage;
    // Start-up loads the directory's script into it and registers the
    // manager as "expand".
    LUA::LUAVM FLuaVM;

private:
    using SampleQueue = std::deque<VariableSet>;

    void deselect();
    void notifyLanguageChanged();
    const std::string& expandRecorded(Translation& selected, Translation& source, const std::string& id,
                                      const VariableSet* variables);
    Translation* languageFallback(const Translation& selected) const;
    Translation* englishFallback(const Translation& selected) const;
    void trimSamples(SampleQueue& queue) const;

    VariableSet FEmptyVariables;
    std::string FEmptyText;
    std::shared_ptr<Translation> FCurrentTranslation;
    std::string FCurrentEffectiveLanguage;
    DefinitionSet FDefinitions;
    std::map<std::string, std::shared_ptr<Translation>> FTranslations;
    std::array<std::string, resultRingSize> FResults;
    uint64_t FResultCounter = 0;
    std::map<std::string, std::shared_ptr<SampleQueue>> FSamples;
    std::list<VariableSet> FVariableStack;
    std::wstring FTranslationPath;
    TranslationEventHandler* FEventHandler;
    bool FFallbackEnabled = true;
    bool FStartedWithBuiltInDefault = false;
    std::vector<RefusedFile> FRefusedFiles;
    ExpansionBudget FBudget{FLuaVM};
};

} // namespace Translation
