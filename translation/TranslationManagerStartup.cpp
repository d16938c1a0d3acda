#include "translation/TranslationManager.h"

#include "core/AtomicFile.h"
#include "core/DirectoryIterator.h"
#include "core/File.h"
#include "core/FileSystem.h"
#include "core/InputLimits.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/TextConversion.h"
#include "translation/SystemLanguage.h"
#include "translation/TranslationFiles.h"

#include <utility>
#include <vector>

namespace Translation
{

namespace
{

constexpr mode_t languageFileMode = 0644;
constexpr const char* scriptName = "functions.lua";

// Lua names the script by its file name before the line ("functions.lua:3:
// ..."): the user's line names its whole path there instead, once.
std::string scriptProblem(const std::string& path, const std::string& message)
{
    const std::string located = std::string(scriptName) + ":";
    if (message.rfind(located, 0) == 0)
        return path + message.substr(std::string(scriptName).size());
    return path + ": " + message;
}

// Why a document's root gives no translation info, in the user's words; the
// reader's own lines tell the details in the log.
std::string unusableRootReason(const XML::Element* root)
{
    if (!root)
        return "no root element";
    if (std::string(root->Value()) != "Translation")
        return std::string("the root element is ") + root->Value() + ", not Translation";
    return "the Translation element lacks a required attribute or has an unusable WindowsLocaleID";
}

} // namespace

bool TranslationManager::startup(const std::wstring& directory, bool createDefault)
{
    return startup(Utils::toUtf8(directory), createDefault);
}

// The UTF-8 form does the work: a Linux path need not be valid UTF-8, and a
// round trip through wide text would change such a path.
bool TranslationManager::startup(const std::string& folder, bool createDefault)
{
    clear();
    FStartedWithBuiltInDefault = false;
    FRefusedFiles.clear();
    FTranslationPath = Utils::toWide(folder);

    {
        const std::string path = Files::joinPath(folder, scriptName);
        Files::File script(path);
        std::string problem;
        if (openRegularFile(script, Files::maxLanguageFileBytes, &problem))
        {
            // A script that does not compile, or stops part-way, leaves the
            // texts without some of its functions: the user learns why, with
            // Lua's line; the start goes on.
            std::string error;
            if (!FLuaVM.loadCode(script, scriptName, &error))
            {
                problem = scriptProblem(path, error);
                LOG_OBJECT(Log::levError, "Translation::TranslationManager::startup") << problem;
            }
            FLuaVM.registerFunction(this, "expand");
        }
        if (!problem.empty())
            FRefusedFiles.push_back({std::string(), problem});
    }

    const Utils::Regex pattern = languageFilePattern();
    for (Files::DirectoryIterator entry(folder); !entry.name().empty(); entry.next())
    {
        // A folder with a language file's name is refused by the open below,
        // aloud, as a FIFO is: passed over here it would look like no file.
        std::string expected;
        if (!expectedLanguageID(pattern, entry.name(), expected))
            continue;
        const std::string& name = entry.name();

        Files::File file(entry.path());
        std::string problem;
        if (!openRegularFile(file, Files::maxLanguageFileBytes, &problem))
        {
            LOG_OBJECT(Log::levError, "Translation::TranslationManager::startup") << "Could not open " << name;
            FRefusedFiles.push_back({expected, problem.empty() ? "cannot open " + entry.path() : problem});
            continue;
        }
        XML::Document document;
        std::string error;
        if (!loadDocument(file, document, Files::maxLanguageFileBytes, &error))
        {
            LOG_OBJECT(Log::levError, "Translation::TranslationManager::startup")
                << "Could not load XML from " << name << ": " << error;
            FRefusedFiles.push_back({expected, "Could not load XML from " + entry.path() + ": " + error});
            continue;
        }
        const XML::Element* root = document.RootElement();
        TranslationInfo info;
        if (!root || !info.readFromXML(*root))
        {
            LOG_OBJECT(Log::levError, "Translation::TranslationManager::startup")
                << "Could not read translation info from " << name;
            FRefusedFiles.push_back({expected, "Could not read translation info from " + entry.path() + ": " +
                                                   unusableRootReason(root)});
            continue;
        }
        if (info.ID != expected)
        {
            LOG_OBJECT(Log::levError, "Translation::TranslationManager::startup")
                << "File " << name << " contains language ID " << info.ID << " - expected " << expected;
            clear();
            return false;
        }
        auto translation = std::make_shared<Translation>(this);
        if (!translation->loadFromXML(*root))
        {
            LOG_OBJECT(Log::levError, "Translation::TranslationManager::startup")
                << "Could not load translation from " << name;
            clear();
            return false;
        }
        const std::string& id = translation->FTranslationInfo.ID;
        if (FTranslations.count(id) != 0)
        {
            LOG_OBJECT(Log::levError, "Translation::TranslationManager::startup") << "Duplicate translation ID " << id;
            clear();
            return false;
        }
        FTranslations.emplace(id, std::move(translation));
    }

    if (FTranslations.empty() && createDefault)
        FStartedWithBuiltInDefault = addTranslation(SystemLanguage("en", "English", "English"));
    if (FTranslations.empty())
    {
        clear();
        return false;
    }
    if (FEventHandler)
        FEventHandler->translationsLoaded();
    return true;
}

bool TranslationManager::saveTranslations(const std::wstring& directory) const
{
    if (FTranslations.empty())
        return false;
    const std::string folder = Utils::toUtf8(directory);

    std::vector<std::pair<std::string, std::string>> files; // name, text
    bool complete = true;
    for (const auto& [id, translation] : FTranslations)
    {
        XML::Document document;
        if (!translation->saveToXML(startDocument(document, "Translation")))
        {
            complete = false;
            break;
        }
        files.emplace_back(languageFileName(id), XML::print(document));
    }
    // Each file is replaced whole or not at all: a failed write leaves the
    // user's previous file as it was.
    for (const auto& [name, text] : files)
        if (!Files::writeFileAtomically(folder + "/" + name, text, languageFileMode))
            return false;
    if (!complete)
        return false;

    // Names differ by case here: a DE.LNG beside the de.lng just written
    // would make the next start fail as a duplicate, so it goes too.
    const Utils::Regex pattern = languageFilePattern();
    for (Files::DirectoryIterator entry(folder); !entry.name().empty(); entry.next())
    {
        std::string expected;
        if (entry.isDirectory() || !expectedLanguageID(pattern, entry.name(), expected))
            continue;
        const auto written = FTranslations.find(expected);
        if (written != FTranslations.end() && languageFileName(written->first) == entry.name())
            continue;
        if (!Files::deleteFile(entry.path()))
            return false;
    }
    return true;
}

} // namespace Translation
