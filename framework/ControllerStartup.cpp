#include "framework/Controller.h"

#include "config/ConfigNode.h"
#include "config/Store.h"
#include "core/ErrnoText.h"
#include "core/File.h"
#include "core/FileSystem.h"
#include "core/InputLimits.h"
#include "core/InvokingUser.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/PointerRandomAccessStream.h"
#include "core/StringUtils.h"
#include "core/UserNotice.h"
#include "framework/OEMPaths.h"
#include "oem/OEMError.h"
#include "oem/OEMRoot.h"
#include "platform/OwnerHandOver.h"
#include "platform/Resource.h"
#include "translation/RecordingFiles.h"
#include "translation/TranslationManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef KIV_VERSION_MAJOR
#define KIV_VERSION_MAJOR 0
#define KIV_VERSION_MINOR 0
#define KIV_VERSION_PATCH 0
#define KIV_VERSION_TWEAK 0
#endif

namespace Application
{

namespace
{

// The language whose file every start needs when it is there.
constexpr const char* fallbackLanguage = "en";

// A folder name from the OEM data, written the Windows way or not, as the
// paths made of it are printed: "/" between parts, one at a time.
std::string withSlashes(std::string text)
{
    Files::normalizeSeparators(text);
    return text;
}

// Tells the user what a read of a translation folder could not use (the
// manager's own lines go to the log only), but for the files of language
// `except`, which the caller reports itself.
void tellRefusals(const Translation::TranslationManager& manager, const std::string& except = std::string())
{
    for (const Translation::TranslationManager::RefusedFile& refused : manager.refusedFiles())
        if (except.empty() || refused.id != except)
            Log::tellUser(refused.reason);
}

// Whether the path names anything, a link that leads nowhere included.
bool somethingAt(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

// Whether an earlier candidate names the same path: a damaged file read
// twice would be reported twice.
bool triedBefore(const std::vector<std::string>& candidates, size_t index)
{
    const auto end = candidates.begin() + static_cast<std::ptrdiff_t>(index);
    return std::find(candidates.begin(), end, candidates[index]) != end;
}

} // namespace

bool Controller::initializeSystemInfo()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
    {
        const int error = errno;
        LOG_OBJECT(Log::levError, "Application::Controller::initializeSystemInfo")
            << "GetModuleFileName failed: " << error << " " << Utils::errnoText(error);
        return false;
    }
    const std::string modulePath(buffer.data(), static_cast<size_t>(length));
    if (modulePath.find('/') == std::string::npos)
    {
        LOG_OBJECT(Log::levError, "Application::Controller::initializeSystemInfo")
            << "GetModuleFileName returned a string without \\";
        return false;
    }
    // The kernel gives the program's path with every link resolved, so its
    // folder's parent is the folder above "bin" itself: the paths printed
    // from here on read ".../share/kivapx/...", not ".../bin/../share/...".
    const std::string folder = Files::dirName(modulePath);
    const std::string parent = Files::dirName(folder);
    FApplicationExecutablePath = Files::joinPath(folder.empty() ? "/" : folder, "");
    FExecutableName = Files::fileName(modulePath);
    FApplicationRootPath = FApplicationExecutablePath;
    const std::string installed = Files::joinPath(parent.empty() ? "/" : parent, "share/kivapx/");
    FApplicationResourcePath = Files::isDirectory(installed) ? installed : FApplicationExecutablePath;

    std::vector<char> current(PATH_MAX + 1);
    if (::getcwd(current.data(), current.size()) == nullptr)
    {
        const int error = errno;
        LOG_OBJECT(Log::levError, "Application::Controller::initializeSystemInfo")
            << "GetCurrentDirectory failed: " << error << " " << Utils::errnoText(error);
        return false;
    }
    FStartupPath = Files::joinPath(current.data(), "");

    FShortVersion = std::to_string(KIV_VERSION_MAJOR) + "." + std::to_string(KIV_VERSION_MINOR);
    FLongVersion = FShortVersion + "." + std::to_string(KIV_VERSION_PATCH) + "." + std::to_string(KIV_VERSION_TWEAK);
    return true;
}

bool Controller::loadOEMFile(OEMRoot& root, const std::string& path, std::string& failure) const
{
    // Files::isFile lets a FIFO or a device through: only the open judges.
    Files::File file(path);
    Files::RegularFileRule rule;
    rule.maxBytes = Files::maxOEMFileBytes;
    // The open's refusal names the path itself; the data's damage does not.
    if (file.openRegular(rule, "Application::Controller::loadOEMConfiguration", &failure) != ErrorCodes::resOK
        || !file.isOpen())
    {
        if (failure.empty())
            failure = path + ": " + Utils::errnoText(static_cast<int>(file.lastError()));
        return false;
    }
    if (loadOEMBlob(root, file, &failure))
        return true;
    failure = path + ": " + failure;
    return false;
}

OEMRoot* Controller::loadOEMConfiguration(std::string* failure)
{
    // The reasons go with the fatal error: at that point the held log lines
    // that tell them are never written anywhere.
    // Each reason names its source once.
    std::string reasons;
    const auto noteFailure = [&reasons](const std::string& reason) {
        reasons += (reasons.empty() ? "" : "; ") + reason;
    };
    const std::vector<std::string> candidates = {Files::joinPath(FApplicationResourcePath, FOEMFileName),
                                                 Files::joinPath(FApplicationExecutablePath, FOEMFileName),
                                                 Files::joinPath(FStartupPath, FOEMFileName)};
    if (const auto resource = Platform::findResource("OEM"))
    {
        auto root = std::make_unique<OEMRoot>();
        Utils::PointerRandomAccessStream stream(resource->data, resource->size);
        std::string reason;
        if (loadOEMBlob(*root, stream, &reason))
        {
            LOG_OBJECT(Log::levDebug, "Application::Controller::loadOEMConfiguration") << "Using resource OEM";
            return root.release();
        }
        noteFailure("the OEM resource: " + reason);
    }
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const std::string& path = candidates[i];
        // Started beside the program, all three name one file: read it once.
        // Whatever stands there is judged by the open, which names it: a
        // folder passed over here would leave only "Could not load OEM".
        if (triedBefore(candidates, i) || !somethingAt(path))
            continue;
        // The start-up folder is whatever folder the program was started in.
        if (i == candidates.size() - 1 && !startupCandidateSafe(path))
            continue;
        auto root = std::make_unique<OEMRoot>();
        std::string reason;
        if (loadOEMFile(*root, path, reason))
        {
            LOG_OBJECT(Log::levDebug, "Application::Controller::loadOEMConfiguration") << "Using OEM " << path;
            if (!reasons.empty())
                Log::tellUser("Passed over unusable OEM data: " + reasons);
            return root.release();
        }
        noteFailure(reason);
    }
    for (const std::string& path : candidates)
        LOG_OBJECT(Log::levDebug, "Application::Controller::loadOEMConfiguration") << "OEM not found as " << path;
    if (failure)
        *failure = reasons;
    return nullptr;
}

bool Controller::startupCandidateSafe(const std::string& path) const
{
    std::string reason;
    if (Platform::isSafeForRoot(path, reason))
        return true;
    LOG_OBJECT(Log::levWarning, "Application::Controller::startupCandidateSafe")
        << "Skipping " << path << ": " << reason;
    return false;
}

const OEMValue* Controller::oemValue(const std::string& path) const
{
    return FOEM ? FOEM->root()->findValue(path) : nullptr;
}

Configuration::ConfigNode* Controller::loadConfiguration(std::string* lockProblem)
{
    const OEMValue* registryPath = oemValue(OEMPaths::registryPath);
    if (!registryPath)
    {
        LOG_OBJECT(Log::levWarning, "Application::Controller::loadConfiguration")
            << "OEM doesn't contain " << OEMPaths::registryPath;
        return nullptr;
    }
    const std::string path = registryPath->getString();
    std::unique_ptr<Configuration::Store> store(Configuration::createStore(Configuration::storeWindowsRegistry, path));
    if (!store)
    {
        LOG_OBJECT(Log::levError, "Application::Controller::loadConfiguration")
            << "Could not create Windows Registry store for " << path;
        return nullptr;
    }
    if (Configuration::ConfigNode* tree = store->loadOrCreate())
        return tree;
    LOG_OBJECT(Log::levError, "Application::Controller::loadConfiguration")
        << "Could not open or create config storage " << path
        << (store->failure().empty() ? std::string() : ": " + store->failure());
    if (lockProblem && store->lockedOut())
        *lockProblem = store->failure().empty() ? "the settings " + path + " are locked" : store->failure();
    return nullptr;
}

void Controller::recordingFiles(Translation::TranslationManager& manager, const std::string& directory)
{
    const auto flag = [this](const char* path, bool& target) {
        if (const OEMValue* value = oemValue(path))
            target = value->valueType() == OEMValueType::Bool && value->getBool();
    };
    flag("Settings/Translation/EnableDefinitions", manager.FDefinitionEnabled);
    flag("Settings/Translation/EnableSampling", manager.FSamplingEnabled);
    // The library's reader refuses what is no regular file (a FIFO would
    // hold the start); a file it cannot read leaves the record as it is and
    // is kept from the writing at exit.
    Translation::loadRecordingFiles(manager, directory, manager.FDefinitionEnabled, manager.FSamplingEnabled,
                                    &FRecordingTargets);
}

Translation::TranslationManager* Controller::loadTranslations(bool createDefault, std::string* failure)
{
    const OEMValue* translationPath = oemValue("Settings/TranslationPath");
    const std::string name = translationPath ? withSlashes(translationPath->getString()) : std::string("lng");
    const std::vector<std::string> candidates = {Files::joinPath(FApplicationResourcePath, name),
                                                 Files::joinPath(FStartupPath, name)};
    std::unique_ptr<Translation::TranslationManager> manager;
    // What the first folder gives when no folder yields a translation: read
    // once, with the built-in English as its fallback, so that the damage
    // of its files is reported once.
    std::unique_ptr<Translation::TranslationManager> fallback;
    for (size_t i = 0; i < candidates.size() && !manager; ++i)
    {
        if (triedBefore(candidates, i) || !Files::isDirectory(candidates[i]))
            continue;
        // As root, the start-up folder's Lua code must be as safe as the folder.
        if (i == candidates.size() - 1 &&
            (!startupCandidateSafe(candidates[i]) ||
             (Files::isFile(candidates[i] + "/functions.lua") && !startupCandidateSafe(candidates[i] + "/functions.lua"))))
            continue;
        auto found = std::make_unique<Translation::TranslationManager>(this);
        const bool first = i == 0 && createDefault;
        if (found->startup(candidates[i], first) && !found->startedWithBuiltInDefault())
        {
            manager = std::move(found);
            FTranslationDirectory = candidates[i];
            recordingFiles(*manager, candidates[i]);
        }
        else if (first)
            fallback = std::move(found);
        else
            tellRefusals(*found);
    }
    if (manager && fallback)
        tellRefusals(*fallback);
    if (!manager)
    {
        if (!createDefault)
            return nullptr;
        manager = std::move(fallback);
        if (!manager)
        {
            manager = std::make_unique<Translation::TranslationManager>(this);
            manager->startup(candidates.front(), true);
        }
        FTranslationDirectory = candidates.front();
    }
    // The English texts stand in for every text another language lacks, and
    // for all of them when no other is chosen: a window of raw ids is no start.
    tellRefusals(*manager, fallbackLanguage);
    for (const Translation::TranslationManager::RefusedFile& refused : manager->refusedFiles())
        if (refused.id == fallbackLanguage)
        {
            if (failure)
                *failure = refused.reason;
            return nullptr;
        }
    if (const OEMValue* value = oemValue("Settings/Translation/SamplesPerString"))
    {
        const int32_t count = value->valueType() == OEMValueType::Int32 ? value->getInt32() : -1;
        manager->FSamplesPerString = std::max(count, 0);
    }
    const OEMValue* preferences = oemValue("Settings/Translation/LanguagePreference");
    const std::string preference = preferences ? preferences->getString() : std::string("user,system,en,any");
    std::vector<std::string> entries;
    Utils::split(Utils::toLowerAscii(preference), ",", " \t", entries);
    for (const std::string& entry : entries)
    {
        bool selected = false;
        if (entry == "user")
            selected = manager->setUserLanguage();
        else if (entry == "system")
            selected = manager->setSystemLanguage();
        else if (entry == "any")
            selected = manager->setAnyLanguage();
        else
            selected = manager->setLanguage(entry);
        if (selected)
        {
            manager->FGlobalVariables.set("ShortAppVersion", FShortVersion);
            manager->FGlobalVariables.set("LongAppVersion", FLongVersion);
            return manager.release();
        }
    }
    return nullptr;
}

bool Controller::determineUserHomePath()
{
    std::string home = Utils::userHome();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home.empty())
        return false;
    if (!Files::isDirectory(home) && !Platform::createDirectoriesFor(home, home))
        return false;
    FUserHomePath = home;
    return true;
}

bool Controller::determineAppDataPath()
{
    if (!FOEM)
        return false;
    const OEMValue* value = nullptr;
    try
    {
        // Missing, the lookup writes the error line that names it.
        value = FOEM->root()->value(OEMPaths::appDataPath);
    }
    catch (const OEM::OEMError&)
    {
        return false;
    }
    if (value->valueType() != OEMValueType::String)
    {
        LOG_OBJECT(Log::levError, "Application::Controller::determineAppDataPath")
            << OEMPaths::appDataPath << " is not a text";
        return false;
    }
    const std::string name = withSlashes(value->getString());
    std::string dataPath;
    if (const char* variable = std::getenv("XDG_DATA_HOME"); variable && variable[0] == '/')
        dataPath = variable;
    else
        dataPath = FUserHomePath + "/.local/share";
    while (dataPath.size() > 1 && dataPath.back() == '/')
        dataPath.pop_back();
    if (!Platform::createDirectoriesFor(dataPath, FUserHomePath))
        return false;
    FUserDataPath = dataPath;
    FAppUserDataPath = dataPath + "/" + name;
    return Platform::createDirectoriesFor(FAppUserDataPath, FUserHomePath);
}

} // namespace Application
