#pragma once

#include "core/LogLevel.h"
#include "platform/SystemFacts.h"
#include "translation/RecordingFiles.h"
#include "translation/TranslationEventHandler.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>

class ObjectDescriber;
class OEMRoot;
class OEMValue;

namespace Configuration
{
class ConfigNode;
}
namespace Log
{
class LogDispatcher;
class LogDispatcherFile;
class LogDispatcherHold;
class LogDispatcherMultiplex;
} // namespace Log
namespace Translation
{
class TranslationManager;
class VariableSet;
} // namespace Translation

namespace Application
{

class ControllerEventHandler;
class ControllerSingleInstance;

// The framework's core: paths, OEM data, settings, translations, log set-up
// and the controller event handlers. Its constructor runs the whole start-up
// and ends the process when a step fails.
class Controller : public Translation::TranslationEventHandler
{
public:
    Controller(const std::string& buildPath, const std::string& oemFileName, bool noLog);
    ~Controller() override;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    static Controller* instance;

    void translationsLoaded() override;
    void languageChanged() override;

    virtual void init();
    virtual void setInitialized();
    [[noreturn]] virtual void fatalError(const std::wstring& text, const std::string& idSuffix,
                                         const Translation::VariableSet* variables);
    [[noreturn]] virtual void fatalError(const std::string& text, const std::string& idSuffix,
                                         const Translation::VariableSet* variables);
    virtual void describe(ObjectDescriber&) const {}
    virtual void onOEMLoaded();
    virtual void onTranslationChanged();
    virtual void onConfigurationLoaded();
    virtual void broadcastMessage(const std::string& text);
    virtual void onKeySequence(const std::string& name);
    virtual void handleSignalFromSecondaryInstance();
    virtual void logSystemInfo();
    virtual bool usesSingleInstance() { return true; }

    bool isInitialized() const { return FInitialized; }
    const std::string& applicationExecutablePath() const { return FApplicationExecutablePath; }
    const std::string& applicationRootPath() const { return FApplicationRootPath; }
    const std::string& applicationResourcePath() const { return FApplicationResourcePath; }
    const std::string& executableName() const { return FExecutableName; }
    const std::string& startupPath() const { return FStartupPath; }
    const std::string& appUserDataPath() const { return FAppUserDataPath; }
    const std::string& userDataPath() const { return FUserDataPath; }
    const std::string& userHomePath() const { return FUserHomePath; }
    const std::string& shortVersion() const { return FShortVersion; }
    const std::string& longVersion() const { return FLongVersion; }
    std::string getExecutableFilePath() const;
    OEMRoot* oem() const { return FOEM; }
    Configuration::ConfigNode* configuration() const { return FConfiguration; }
    Translation::TranslationManager* translationManager() const { return FTranslationManager; }

    // Controller event handlers.
    void registerEventHandler(ControllerEventHandler* handler);
    void unregisterEventHandler(ControllerEventHandler* handler);
    void beginNotification();
    void endNotification();
    void notifyEventHandlers(void (ControllerEventHandler::*operation)());
    void notifyEventHandlers(void (ControllerEventHandler::*operation)(std::string), const std::string& text);
    // Calls `call` for each registered handler, not pending removal, in
    // address order, between begin and end of a notification.
    template <class Call>
    void forEachEventHandler(Call&& call);
    // The same over the handlers that implement `Interface`; others are
    // passed over.
    template <class Interface, class Call>
    void forEachEventHandlerOf(Call&& call)
    {
        forEachEventHandler([&call](ControllerEventHandler& handler) {
            if (auto* derived = dynamic_cast<Interface*>(&handler))
                call(*derived);
        });
    }

    // Settings.
    int getConfigInt(const std::string& key, int defaultValue) const;
    std::string getConfigString(const std::string& key, const std::string& defaultValue) const;
    float getConfigFloat(const std::string& key, float defaultValue) const;
    bool hasConfigInt(const std::string& key) const;
    bool hasConfigString(const std::string& key) const;
    bool hasConfigFloat(const std::string& key) const;
    bool isDebugLogEnabled() const;
    std::string getDebugLogFile() const;
    void setDebugLogEnabled(bool enabled);
    void setDebugLogFile(const std::string& fileName);
    void configureDebugLog();
    // Puts what the session changed in the settings since its baseline over
    // what the store holds by then (so that another copy's saves stay) and
    // takes the result as the new baseline. False, with the reason in
    // saveProblem() and a log line, when it could not.
    bool saveConfiguration();
    // The last save's and drops the tree, so that the destructor does not
    // try again: for an exit that tells the user itself.
    bool finishConfiguration();
    // Why the last save failed, for the user: the registry path and the cause.
    const std::string& saveProblem() const { return FSaveProblem; }
    // Why the start could not read the settings (another process kept them
    // locked): the session runs on settings of its own, saved when the lock
    // comes free. Empty when the settings were read.
    const std::string& settingsProblem() const { return FSettingsProblem; }

    // Single instance.
    void initSingleInstance();
    void pollSingleInstance();

    // What the system report tells of the machine; the running system's
    // unless set. The facts outlive the controller's use of them.
    void setSystemFacts(const Platform::SystemFacts* facts) { FSystemFacts = facts; }
    const Platform::SystemFacts& systemFacts() const
    {
        return FSystemFacts ? *FSystemFacts : Platform::runningSystemFacts();
    }

    // The searches of start-up; each result belongs to the caller. Without
    // OEM data, `failure` receives why each candidate that was there failed.
    OEMRoot* loadOEMConfiguration(std::string* failure = nullptr);
    // `lockProblem` receives why, when the store was only kept locked.
    Configuration::ConfigNode* loadConfiguration(std::string* lockProblem = nullptr);
    // Without a manager, `failure` receives why, when a file was the cause.
    Translation::TranslationManager* loadTranslations(bool createDefault, std::string* failure = nullptr);

protected:
    bool initializeSystemInfo();
    void reloadOEM();
    void reloadConfiguration();
    void reloadTranslations(bool createDefault);
    bool determineUserHomePath();
    bool determineAppDataPath();
    void deleteTranslationManager();

    // The value at the path from the OEM root, or null; no log line.
    const OEMValue* oemValue(const std::string& path) const;

private:
    bool loadOEMFile(OEMRoot& root, const std::string& path, std::string& failure) const;
    bool startupCandidateSafe(const std::string& path) const;
    void recordingFiles(Translation::TranslationManager& manager, const std::string& directory);
    void dropFileDispatcher();
    void takeSessionBaseline();

    bool FInitialized = false;
    bool FNoLog = false;
    std::string FDebugBasePath;
    std::string FApplicationExecutablePath;
    std::string FApplicationRootPath;
    std::string FApplicationResourcePath;
    std::string FExecutableName;
    std::string FStartupPath;
    std::string FAppUserDataPath;
    std::string FUserDataPath;
    std::string FUserHomePath;
    std::string FOEMFileName;
    ControllerSingleInstance* FSingleInstance = nullptr;
    OEMRoot* FOEM = nullptr;
    Configuration::ConfigNode* FConfiguration = nullptr;
    // The settings as last read from or written to the store (for a session
    // kept out at start: as they stood once start-up was done): what differs
    // from it is the session's change.
    std::unique_ptr<Configuration::ConfigNode> FSessionBaseline;
    std::string FSettingsProblem;
    std::string FSaveProblem;
    Translation::TranslationManager* FTranslationManager = nullptr;
    std::string FTranslationDirectory;
    // Which recording files the exit may write: start-up leaves alone what it could not read.
    Translation::RecordingFileTargets FRecordingTargets;
    std::string FShortVersion;
    std::string FLongVersion;
    int FNotificationDepth = 0;
    std::set<ControllerEventHandler*> FRegistered;
    std::set<ControllerEventHandler*> FPendingAdditions;
    std::set<ControllerEventHandler*> FPendingRemovals;
    std::shared_ptr<Log::LogDispatcher> FPreviousDispatcher;
    std::shared_ptr<Log::LogDispatcherHold> FHoldDispatcher;
    std::shared_ptr<Log::LogDispatcherFile> FFileDispatcher;
    std::shared_ptr<Log::LogDispatcherMultiplex> FMultiplexDispatcher;
    const Platform::SystemFacts* FSystemFacts = nullptr;
};

template <class Call>
void Controller::forEachEventHandler(Call&& call)
{
    beginNotification();
    // A handler may register or unregister others while it runs: those wait
    // in the pending sets, so the registered set stays unchanged here.
    for (ControllerEventHandler* handler : FRegistered)
        if (FPendingRemovals.count(handler) == 0)
            call(*handler);
    endNotification();
}

// Grows with every change of the translations in the process (a load,
// another language), so that texts kept from before are made again.
uint64_t translationRevision();

// The suite names of a suite mask, blank-separated, rest as "0x%04x".
std::string suiteMaskNames(uint32_t mask);

} // namespace Application
