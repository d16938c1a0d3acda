#include "framework/Controller.h"

#include "config/ConfigNode.h"
#include "config/TreeChanges.h"
#include "core/Log.h"
#include "core/LogDispatcherDebugString.h"
#include "core/LogDispatcherFile.h"
#include "core/LogDispatcherHold.h"
#include "core/LogDispatcherMultiplex.h"
#include "core/Paths.h"
#include "core/TextConversion.h"
#include "core/UserNotice.h"
#include "framework/ControllerSingleInstance.h"
#include "framework/PictureBudget.h"
#include "oem/OEMRoot.h"
#include "platform/SystemVersion.h"
#include "translation/RecordingFiles.h"
#include "translation/TranslationManager.h"

#include <unistd.h>

namespace Application
{

Controller* Controller::instance = nullptr;

Controller::Controller(const std::string&, const std::string& oemFileName, bool noLog)
    : FNoLog(noLog), FOEMFileName(oemFileName)
{
    instance = this;
    if (!FNoLog)
    {
        FPreviousDispatcher = Log::globalDispatcher();
        FMultiplexDispatcher = std::make_shared<Log::LogDispatcherMultiplex>();
        FMultiplexDispatcher->FMinimumLevel = 0;
        Log::globalDispatcher() = FMultiplexDispatcher;
        FHoldDispatcher = std::make_shared<Log::LogDispatcherHold>();
        FHoldDispatcher->FMinimumLevel = 0;
        FMultiplexDispatcher->add(FHoldDispatcher);
    }
    // Each fatal call ends the process; the calls below name this class so
    // that a derived class's override cannot run on a half-built object.
    if (!initializeSystemInfo())
        Controller::fatalError(std::string("Could not read system information"), std::string(), nullptr);
    reloadOEM();
    reloadConfiguration();
    reloadTranslations(true);
    if (!determineUserHomePath())
        Controller::fatalError(std::string("Could not determine user home path"), std::string(), nullptr);
    if (!determineAppDataPath())
        Controller::fatalError(std::string("Could not determine local app data path"), std::string(), nullptr);
    takeSessionBaseline();
    // The debug log file starts in init, once the single-instance check has
    // let this copy go on: a later copy that hands over and ends touches no
    // file. Lines until then are held and reach the file first.
}

Controller::~Controller()
{
    instance = nullptr;
    deleteTranslationManager();
    if (FConfiguration)
    {
        saveConfiguration();
        delete FConfiguration;
        FConfiguration = nullptr;
    }
    FSessionBaseline.reset();
    delete FOEM;
    FOEM = nullptr;
    delete FSingleInstance;
    FSingleInstance = nullptr;
    if (!FNoLog)
        Log::globalDispatcher() = FPreviousDispatcher;
}

void Controller::deleteTranslationManager()
{
    if (!FTranslationManager)
        return;
    // Recording files are replaced whole, so a failed write keeps the old one.
    Translation::saveRecordingFiles(*FTranslationManager, FTranslationDirectory, FTranslationManager->FDefinitionEnabled,
                                    FTranslationManager->FSamplingEnabled, FRecordingTargets);
    delete FTranslationManager;
    FTranslationManager = nullptr;
}

void Controller::reloadOEM()
{
    std::string failure;
    OEMRoot* loaded = loadOEMConfiguration(&failure);
    if (!loaded)
        Controller::fatalError(failure.empty() ? std::string("Could not load OEM") : "Could not load OEM: " + failure,
                               std::string(), nullptr);
    WXUtils::withholdPicturesPastTotal(*loaded->root());
    delete FOEM;
    FOEM = loaded;
    Controller::onOEMLoaded();
}

void Controller::reloadConfiguration()
{
    if (FConfiguration)
    {
        saveConfiguration();
        delete FConfiguration;
    }
    FSessionBaseline.reset();
    FSettingsProblem.clear();
    std::string lockProblem;
    FConfiguration = loadConfiguration(&lockProblem);
    if (FConfiguration)
        FSessionBaseline = Configuration::copyTree(*FConfiguration);
    else if (!lockProblem.empty())
    {
        // Starting without settings would lose every change of the session
        // without a word: it keeps its own, and the user hears why.
        FConfiguration = new Configuration::ConfigNode;
        FSessionBaseline = std::make_unique<Configuration::ConfigNode>();
        FSettingsProblem = lockProblem;
        Log::tellUser("Could not read the settings: " + lockProblem +
                      "; this session starts with its own and saves what changes in them once the lock is free");
    }
    Controller::onConfigurationLoaded();
}

void Controller::takeSessionBaseline()
{
    if (!FSessionBaseline || !FConfiguration || FSettingsProblem.empty())
        return;
    // Values set while starting (the language found, say) are no change of the user's.
    FSessionBaseline = std::make_unique<Configuration::ConfigNode>();
    Configuration::putValuesOver(*FConfiguration, *FSessionBaseline);
}

void Controller::setInitialized()
{
    takeSessionBaseline();
    FInitialized = true;
}

void Controller::reloadTranslations(bool createDefault)
{
    std::string failure;
    Translation::TranslationManager* loaded = loadTranslations(createDefault, &failure);
    if (!loaded)
        Controller::fatalError(failure.empty() ? std::string("Could not load translations")
                                               : "Could not load translations: " + failure,
                               std::string(), nullptr);
    deleteTranslationManager();
    FTranslationManager = loaded;
    FTranslationManager->FGlobalVariables.set("ComputerName", Platform::computerName());
    FTranslationManager->FGlobalVariables.set("ApplicationBuildMode", "Release");
    // A refusal tells a process with root rights something else than one
    // without: only the latter is asked to start again with them.
    FTranslationManager->FGlobalVariables.set("ProcessHasRootRights", ::geteuid() == 0 ? "true" : "false");
    Controller::onTranslationChanged();
}

std::string Controller::getExecutableFilePath() const
{
    std::string path = FApplicationExecutablePath + "/" + FExecutableName;
    Files::normalizeSeparators(path);
    return path;
}

void Controller::fatalError(const std::wstring& text, const std::string& idSuffix,
                            const Translation::VariableSet* variables)
{
    fatalError(Utils::toUtf8(text), idSuffix, variables);
    _exit(1); // an override that returns still ends the process
}

void Controller::fatalError(const std::string& text, const std::string&, const Translation::VariableSet*)
{
    LOG_OBJECT(Log::levError, "Application::Controller::fatalError") << text;
    Log::writeDebugString(text); // ends the line itself
    _exit(1);
}

void Controller::translationsLoaded()
{
    onTranslationChanged();
}

void Controller::languageChanged()
{
    onTranslationChanged();
}

} // namespace Application
