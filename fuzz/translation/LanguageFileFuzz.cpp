// Language files come from a folder that users edit. The input is the text
// of one file: it goes through the XML helper, the info reader and the
// translation reader, then every loaded string is expanded once.
//
// Lua loops and functions stay in: the shared instruction and time budget of
// a request must stop them, and the next expansion must still work.

#include "core/Log.h"
#include "platform/XML.h"
#include "translation/ExpansionBudget.h"
#include "translation/TranslationManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::globalMinimumLevel = static_cast<Log::Level>(Log::levError + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    XML::Document document;
    if (XML::parse(document, text) != XML::prOK || !document.RootElement())
        return 0;
    const XML::Element& root = *document.RootElement();

    Translation::TranslationInfo info;
    const bool infoRead = info.readFromXML(root);

    Translation::TranslationManager manager(nullptr);
    manager.FLuaVM.registerFunction(&manager, "expand");
    Translation::Translation translation(&manager);
    const bool loaded = translation.loadFromXML(root);
    if (loaded && (!infoRead || translation.FTranslationInfo.ID != info.ID))
        std::abort();
    if (!loaded && (!translation.FStrings.empty() || !translation.FTranslationInfo.ID.empty()))
        std::abort();

    Translation::VariableSet variables;
    variables.set("Name", "value");
    std::vector<std::string> ids;
    for (const auto& [id, entry] : translation.FStrings)
        ids.push_back(id);
    for (const std::string& id : ids)
    {
        const std::string expanded = translation.getString(id, &variables);
        if (expanded.size() > Translation::ExpansionBudget::maxOutputBytes + 64)
            std::abort();
        if (!translation.FCallStackIDs.empty() || manager.expansionBudget().nesting() != 0)
            std::abort();
    }

    // What was read is written back and read again unchanged.
    if (loaded)
    {
        XML::Document copy;
        XML::Element* element = new XML::Element("Translation");
        copy.LinkEndChild(element);
        if (translation.saveToXML(*element))
        {
            XML::Document reread;
            if (XML::parse(reread, XML::print(copy)) != XML::prOK)
                std::abort();
            Translation::Translation again(&manager);
            if (!again.loadFromXML(*reread.RootElement()) || again.FStrings.size() != translation.FStrings.size())
                std::abort();
        }
    }
    return 0;
}
