// Translated values come from language files that users edit. The input
// makes the strings of two translations (de, and de/at with de as its
// parent) and the variables of a request; every id is then expanded, code
// tokens included.
//
// Input: a flag byte, then lines "<kind><name>=<value>" with the kinds
//   p  a string of de        c  a string of de/at
//   v  a request variable    w  a variable of the request's parent set
//   g  a global variable
// Flags: 1 records definitions, 2 records samples, 4 selects de, 8 keeps
// two samples per id, 16 re-records at the end.
//
// Lua loops and functions stay in: the shared instruction and time budget of
// a request must stop them, and the next request must still work.

#include "core/Log.h"
#include "translation/SystemLanguage.h"
#include "translation/Token.h"
#include "translation/TranslationManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

using Translation::ExpansionBudget;
using Translation::TranslationManager;
using Translation::VariableSet;

namespace
{


Translation::Translation* addLanguage(TranslationManager& manager, const std::string& id, const std::string& parent)
{
    Translation::SystemLanguage record(id.substr(0, id.find('/')), id, id);
    record.ID = id;
    record.ParentID = parent;
    manager.addTranslation(record);
    return manager.getTranslation(id);
}

void addString(Translation::Translation& translation, const std::string& id, const std::string& value)
{
    const char* end = nullptr;
    std::unique_ptr<Translation::Token> tokens = Translation::parseTokens(&translation, value.c_str(), '\0', end);
    if (!tokens)
        return;
    if (end != value.c_str() + value.size())
        std::abort();
    translation.FStrings[id] = std::make_unique<Translation::StringEntry>(&translation, id, std::move(tokens), value);
}

void checkIdle(TranslationManager& manager, const Translation::Translation& de, const Translation::Translation& at)
{
    if (!de.FCallStackIDs.empty() || !at.FCallStackIDs.empty() || manager.expansionBudget().nesting() != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Lua errors are logged with their whole chunk: keep the output quiet.
    Log::globalMinimumLevel = static_cast<Log::Level>(Log::levError + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    TranslationManager manager(nullptr);
    manager.FLuaVM.registerFunction(&manager, "expand");
    Translation::Translation* de = addLanguage(manager, "de", "");
    Translation::Translation* at = addLanguage(manager, "de/at", "de");
    auto parentSet = std::make_shared<VariableSet>();
    VariableSet request(parentSet);
    std::set<std::string> ids;

    size_t start = 0;
    while (start < input.size())
    {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (line.empty() || equals == std::string::npos)
            continue;
        const std::string name = line.substr(1, equals - 1);
        // Values reach the parser as C strings.
        const std::string value = line.substr(equals + 1).c_str();
        switch (line[0])
        {
        case 'p':
            addString(*de, name, value);
            ids.insert(name);
            break;
        case 'c':
            addString(*at, name, value);
            ids.insert(name);
            break;
        case 'v':
            request.set(name, value);
            break;
        case 'w':
            parentSet->set(name, value);
            break;
        case 'g':
            manager.FGlobalVariables.set(name, value);
            break;
        default:
            break;
        }
    }

    manager.FDefinitionEnabled = (flags & 1) != 0;
    manager.FSamplingEnabled = (flags & 2) != 0;
    if (flags & 8)
        manager.FSamplesPerString = 2;
    manager.setLanguage((flags & 4) ? "de" : "de/at");

    for (const std::string& id : ids)
    {
        const std::string text = manager.translate(id, &request);
        if (text.size() > ExpansionBudget::maxOutputBytes + 64)
            std::abort();
        checkIdle(manager, *de, *at);
        const std::string inParent = de->getString(id, nullptr);
        checkIdle(manager, *de, *at);
        // de/at reaches de as its parent and as its language; de reaches
        // neither de/at nor an en translation, of which there is none.
        const bool reachable = (flags & 4) ? de->hasString(id) : at->hasString(id);
        if (manager.hasString(id) != reachable)
            std::abort();
    }
    if (flags & 16)
    {
        manager.updateDefinitions();
        checkIdle(manager, *de, *at);
    }
    return 0;
}
