/*
 * Reads and saves the settings and keeps the debug log file in step with them. The typed getters
 * ask the settings tree first, then the OEM data, then take the caller's default. The debug log
 * setters change the tree and call configureDebugLog, which starts, switches or drops the file
 * dispatcher. saveConfiguration gives the store both the tree and FSessionBaseline, and renews the
 * baseline only after a save that succeeded, so changes that failed to save still count as
 * changes.
 */
#include "framework/Controller.h"

#include "config/ConfigNode.h"
#include "config/Store.h"
#include "config/TreeChanges.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/LogDispatcherDebugString.h"
#include "core/LogDispatcherFile.h"
#include "core/LogDispatcherHold.h"
#include "core/LogDispatcherMultiplex.h"
#include "core/TextConversion.h"
#include "framework/OEMPaths.h"
#include "oem/OEMValue.h"
#include "platform/OwnerHandOver.h"

#include <memory>

namespace Application
{

namespace
{

// Goes before the whole settings key: the default for "Window/Width" is sought at
// "DefaultConfig/Window/Width".
const std::string defaultPrefix = "DefaultConfig/";

// The OEM value when it has type `type`.
const OEMValue* typedOEMValue(const OEMValue* value, OEMValueType type)
{
    // Null passes through, so a lookup that found nothing can be handed in directly.
    return value && value->valueType() == type ? value : nullptr;
}

const Configuration::ConfigValue* typedSetting(const Configuration::ConfigNode* tree, const std::string& key,
                                               Configuration::ConfigValueType type)
{
    if (!tree)
        return nullptr;
    const Configuration::ConfigValue* value = tree->findValue(key);
    return value && value->type() == type ? value : nullptr;
}

} // namespace

int Controller::getConfigInt(const std::string& key, int defaultValue) const
{
    // A setting of another type counts as absent and is not converted: a string stored under this
    // key leads on to the OEM default.
    if (const auto* value = typedSetting(FConfiguration, key, Configuration::ConfigValueType::Integer))
        return value->getInt();
    if (const OEMValue* value = typedOEMValue(oemValue(defaultPrefix + key), OEMValueType::Int32))
        return value->getInt32();
    return defaultValue;
}

std::string Controller::getConfigString(const std::string& key, const std::string& defaultValue) const
{
    if (const auto* value = typedSetting(FConfiguration, key, Configuration::ConfigValueType::String))
        return value->getString();
    if (const OEMValue* value = typedOEMValue(oemValue(defaultPrefix + key), OEMValueType::String))
        return value->getString();
    return defaultValue;
}

float Controller::getConfigFloat(const std::string& key, float defaultValue) const
{
    if (const auto* value = typedSetting(FConfiguration, key, Configuration::ConfigValueType::Float))
        return value->getFloat();
    if (const OEMValue* value = typedOEMValue(oemValue(defaultPrefix + key), OEMValueType::Float))
        return value->getFloat();
    return defaultValue;
}

bool Controller::hasConfigInt(const std::string& key) const
{
    if (!FConfiguration)
        return false;
    return typedSetting(FConfiguration, key, Configuration::ConfigValueType::Integer) ||
           typedOEMValue(oemValue(defaultPrefix + key), OEMValueType::Int32);
}

bool Controller::hasConfigString(const std::string& key) const
{
    return typedSetting(FConfiguration, key, Configuration::ConfigValueType::String) ||
           typedOEMValue(oemValue(defaultPrefix + key), OEMValueType::String);
}

bool Controller::hasConfigFloat(const std::string& key) const
{
    return typedSetting(FConfiguration, key, Configuration::ConfigValueType::Float) ||
           typedOEMValue(oemValue(defaultPrefix + key), OEMValueType::Float);
}

bool Controller::isDebugLogEnabled() const
{
    // This default has its own path in the OEM data, outside the prefix the typed getters use. A
    // setting that exists wins over it, even when it is 0.
    const OEMValue* fallback = typedOEMValue(oemValue("Settings/DebugLogDefault"), OEMValueType::Bool);
    const bool defaultValue = fallback && fallback->getBool();
    if (!FConfiguration)
        return defaultValue;
    const Configuration::ConfigValue* value = FConfiguration->findValue("DebugLog");
    return value ? value->getInt() != 0 : defaultValue;
}

std::string Controller::getDebugLogFile() const
{
    const OEMValue* name = typedOEMValue(oemValue("Settings/DefaultDebugLogFileName"), OEMValueType::String);
    std::string fileName = name ? name->getString() : std::string("debug.log");
    // An OEM name may use Windows separators: "logs\debug.log" becomes "logs/debug.log", a file in
    // a folder below the user's home. A name from the settings is returned unchanged.
    for (char& c : fileName)
        if (c == '\\')
            c = '/';
    const std::string defaultValue = FUserHomePath + "/" + fileName;
    if (!FConfiguration)
        return defaultValue;
    const Configuration::ConfigValue* value = FConfiguration->findValue("DebugLogFile");
    return value ? value->getString() : defaultValue;
}

void Controller::setDebugLogEnabled(bool enabled)
{
    if (!FConfiguration)
    {
        LOG_OBJECT(Log::levWarning, "Application::Controller::setDebugLogEnabled")
            << "No settings: the debug log stays as it is";
        return;
    }
    FConfiguration->getOrCreateValue("DebugLog")->setInt(enabled ? 1 : 0);
    configureDebugLog();
}

void Controller::setDebugLogFile(const std::string& fileName)
{
    if (!FConfiguration)
    {
        LOG_OBJECT(Log::levWarning, "Application::Controller::setDebugLogFile")
            << "No settings: the debug log file stays as it is";
        return;
    }
    FConfiguration->getOrCreateValue("DebugLogFile")->setString(fileName);
    configureDebugLog();
}

void Controller::dropFileDispatcher()
{
    // A file dispatcher exists only where configureDebugLog got past its FNoLog check, so the
    // multiplex dispatcher is there whenever this goes on.
    if (!FFileDispatcher)
        return;
    FMultiplexDispatcher->remove(FFileDispatcher);
    FFileDispatcher.reset();
}

void Controller::configureDebugLog()
{
    // With FNoLog the constructor makes no multiplex dispatcher, and the steps below would use a
    // null pointer.
    if (!FConfiguration || FNoLog)
        return;
    const bool enabled = isDebugLogEnabled();
    const std::string file = getDebugLogFile();
    if (!enabled)
    {
        // Only the file goes: a hold dispatcher not yet handed over stays in place for a later
        // call that turns the log on.
        dropFileDispatcher();
        return;
    }
    if (FFileDispatcher)
    {
        // The setters call this on every change, so the same name must leave the running file
        // alone. Another name drops the old dispatcher before the new one is made.
        if (FFileDispatcher->fileName() == Utils::toWide(file))
            return;
        dropFileDispatcher();
    }
    // An empty name means no file even while the log is on. The check follows the drop above, so
    // changing the name to empty also ends the old file.
    if (file.empty())
        return;
    // Made here first, so that its folders are handed over like the file.
    Platform::createDirectoriesFor(Files::dirName(file), FUserHomePath);
    auto dispatcher = std::make_shared<Log::LogDispatcherFile>(Utils::toWide(file));
    if (!dispatcher->hasFile())
    {
        // Held lines stay held, so a later usable name still gets them all.
        LOG_OBJECT(Log::levError, "Application::Controller::configureDebugLog")
            << "Could not start the debug log file " << file;
        return;
    }
    // Comes after the hasFile check, so that only a file that was really started is handed over.
    Platform::handOverFile(file, FUserHomePath);
    FFileDispatcher = dispatcher;
    // The hold exists only until the first file starts. Later files, after a change of name or a
    // new start of the log, are simply added and get the lines from then on.
    if (FHoldDispatcher)
    {
        // In one step, so that a line logged on another thread meanwhile is
        // neither lost with the hold nor written twice.
        FMultiplexDispatcher->handOver(FHoldDispatcher, FFileDispatcher);
        FHoldDispatcher.reset();
    }
    else
        FMultiplexDispatcher->add(FFileDispatcher);
}

bool Controller::saveConfiguration()
{
    const OEMValue* registryPath = oemValue(OEMPaths::registryPath);
    // Without a registry path or a tree there is nothing to save, which counts as success and
    // leaves FSaveProblem as it was.
    if (!registryPath || !FConfiguration)
        return true;
    const std::string path = registryPath->getString();
    std::unique_ptr<Configuration::Store> store(Configuration::createStore(Configuration::storeWindowsRegistry, path));
    // A session without a baseline has nothing it read: all it holds is its change.
    const Configuration::ConfigNode empty;
    if (store && store->saveChangesOver(*FConfiguration, FSessionBaseline ? *FSessionBaseline : empty))
    {
        // From here only later changes differ. If the baseline held 1 and the session set 2, this
        // save carries the 2; the new baseline holds 2 as well, so the next save has no change
        // there.
        FSessionBaseline = Configuration::copyTree(*FConfiguration);
        // A save that went through shows that the store can be reached again, so the problem from
        // the start no longer holds.
        FSettingsProblem.clear();
        FSaveProblem.clear();
        return true;
    }
    // Ends as the path, a colon and the cause, or as the path alone when there is no store or it
    // names no cause.
    FSaveProblem = path;
    if (store && !store->failure().empty())
        FSaveProblem += ": " + store->failure();
    const std::string text = "Could not save the settings to " + FSaveProblem + "; the changes of this session are lost";
    LOG_OBJECT(Log::levError, "Application::Controller::saveConfiguration") << text;
    Log::writeDebugString(text);
    return false;
}

bool Controller::finishConfiguration()
{
    if (!FConfiguration)
        return true;
    const bool saved = saveConfiguration();
    // The tree goes even when the save failed. Afterwards the typed getters answer from the OEM
    // data or the caller's default, and a further call returns true at once.
    delete FConfiguration;
    FConfiguration = nullptr;
    FSessionBaseline.reset();
    return saved;
}

} // namespace Application
