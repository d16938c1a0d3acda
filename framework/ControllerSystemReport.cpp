/*
 * Runs the controller's start-up sequence: it settles whether another instance is already running,
 * sets up the debug log, then writes system facts, versions and paths as debug lines. The instance
 * check comes first because a second copy signals the first and ends its process there, so it
 * never reaches the log set-up. In the first copy the checking object stays in FSingleInstance,
 * where pollSingleInstance() polls it; a signal arrives through activated(), which hands it to the
 * controller.
 */
#include "framework/Controller.h"

#include "core/Log.h"
#include "framework/ControllerSingleInstance.h"
#include "framework/OEMPaths.h"
#include "oem/OEMValue.h"

#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <unistd.h>

namespace Application
{

namespace
{

struct SuiteName
{
    uint32_t bit;
    const char* name;
};

// The order here is the order of the names in the result, not that of the bits: mask 0x0006 gives
// "BACKOFFICE ENTERPRISE".
const SuiteName suiteNames[] = {
    {0x0004, "BACKOFFICE"},     {0x0400, "BLADE"},         {0x4000, "COMPUTE_SERVER"},
    {0x0080, "DATACENTER"},     {0x0002, "ENTERPRISE"},    {0x0040, "EMBEDDEDNT"},
    {0x0200, "PERSONAL"},       {0x0100, "SINGLEUSERTS"},  {0x0001, "SMALLBUSINESS"},
    {0x0020, "SMALLBUSINESS_RESTRICTED"}, {0x2000, "STORAGE_SERVER"}, {0x0010, "TERMINAL"},
    {0x8000, "WH_SERVER"},
};

// strftime in a "C" locale, so names are English whatever LC_TIME says.
std::string formatTime(const char* format, const tm& fields)
{
    char buffer[128] = {};
    // A locale object of its own leaves the process's locale untouched, which setlocale would
    // change for all threads. If it cannot be made, the zeroed buffer gives an empty text.
    locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c)
    {
        ::strftime_l(buffer, sizeof(buffer), format, &fields, c);
        ::freelocale(c);
    }
    return buffer;
}

} // namespace

// Joins the names of the set bits with single spaces and adds the bits without a name as one hex
// number: 0x0108 gives "SINGLEUSERTS 0x0008", and 0 gives an empty text.
std::string suiteMaskNames(uint32_t mask)
{
    std::string text;
    for (const SuiteName& suite : suiteNames)
        if ((mask & suite.bit) != 0)
        {
            if (!text.empty())
                text += ' ';
            text += suite.name;
            // Taking out each named bit leaves just the unnamed ones for the hex number below.
            mask &= ~suite.bit;
        }
    if (mask != 0)
    {
        char rest[16];
        std::snprintf(rest, sizeof(rest), "0x%04x", mask);
        if (!text.empty())
            text += ' ';
        text += rest;
    }
    return text;
}

void Controller::init()
{
    initSingleInstance();
    configureDebugLog();
    logSystemInfo();
}

void Controller::initSingleInstance()
{
    const OEMValue* id = oemValue(OEMPaths::singleInstanceID);
    // Without an id, or with the check turned off, no object is made and pollSingleInstance() has
    // nothing to do.
    if (!id || !usesSingleInstance())
        return;
    FSingleInstance = new ControllerSingleInstance(id->getString());
    if (FSingleInstance->isFirstInstance())
        return;
    LOG_OBJECT(Log::levWarning, "Application::Controller::initSingleInstance") << "Another instance found.";
    FSingleInstance->signal();
    delete FSingleInstance;
    FSingleInstance = nullptr;
    // _exit runs no destructors and no exit handlers, so the object is deleted by hand above and
    // the log must be flushed here, or held lines could be lost.
    Log::globalDispatcher()->flush();
    _exit(0);
}

void Controller::pollSingleInstance()
{
    if (FSingleInstance)
        FSingleInstance->poll();
}

void ControllerSingleInstance::activated()
{
    if (Controller::instance)
        Controller::instance->handleSignalFromSecondaryInstance();
}

void Controller::logSystemInfo()
{
    static constexpr const char* function = "Application::Controller::logSystemInfo";
    const Platform::SystemFacts& facts = systemFacts();
    // The clock is read once, so the local and the GMT time in the line below name the same
    // moment.
    const time_t now = facts.now();
    tm local{};
    tm utc{};
    ::localtime_r(&now, &local);
    ::gmtime_r(&now, &utc);
    const char* timeFormat = "%a, %b %d %Y %H:%M:%S";
    LOG_OBJECT(Log::levDebug, function) << formatTime("%Z (%z)", local) << " time: " << formatTime(timeFormat, local)
                                        << " - GMT time: " << formatTime(timeFormat, utc);
    LOG_OBJECT(Log::levDebug, function) << "AVF " << FLongVersion << " AVS " << FShortVersion;
    const uint64_t version = facts.kernelVersion();
    // The version packs four 16-bit numbers, the first in the highest bits: 0x0006000100020000 is
    // shifted by 48, 32, 16 and 0 bits and reads 6.1.2.0.
    const auto part = [version](int index) { return std::to_string((version >> (16 * (3 - index))) & 0xFFFF); };
    LOG_OBJECT(Log::levDebug, function) << "RealOSVersion: " << part(0) + "." + part(1) + "." + part(2) + "." + part(3);
    LOG_OBJECT(Log::levDebug, function) << "OS: MajorVersion " << part(0) << " MinorVersion " << part(1) << " Build "
                                        << part(2);
    LOG_OBJECT(Log::levDebug, function) << "OS: CSDVersion " << facts.osPrettyName();
    // This line and the next two carry fixed values; a mask of 0 has no names, so the last one
    // ends after the dash.
    LOG_OBJECT(Log::levDebug, function) << "OS: SPMajor 0 SPMinor 0";
    LOG_OBJECT(Log::levDebug, function) << "OS: ProductType 0 ";
    LOG_OBJECT(Log::levDebug, function) << "OS: SuiteMask 0 - " << suiteMaskNames(0);
    LOG_OBJECT(Log::levDebug, function) << "DebugBasePath '" << FDebugBasePath << "'";
    LOG_OBJECT(Log::levDebug, function) << "ApplicationRootPath '" << FApplicationRootPath << "'";
    LOG_OBJECT(Log::levDebug, function) << "ApplicationResourcePath '" << FApplicationResourcePath << "'";
    LOG_OBJECT(Log::levDebug, function) << "ApplicationExecutablePath '" << FApplicationExecutablePath << "'";
    LOG_OBJECT(Log::levDebug, function) << "UserDataPath '" << FUserDataPath << "'";
    LOG_OBJECT(Log::levDebug, function) << "AppUserDataPath '" << FAppUserDataPath << "'";
    LOG_OBJECT(Log::levDebug, function) << "UserHomePath '" << FUserHomePath << "'";
    LOG_OBJECT(Log::levDebug, function) << "ExecutableName '" << FExecutableName << "' - '" << getExecutableFilePath()
                                        << "'";
    LOG_OBJECT(Log::levDebug, function) << "StartupPath '" << FStartupPath << "'";
    // Logged whenever the data has an id, even if usesSingleInstance() kept it from being used.
    if (const OEMValue* id = oemValue(OEMPaths::singleInstanceID))
        LOG_OBJECT(Log::levDebug, function) << "SingleInstanceID '" << id->getString() << "'";
    if (const OEMValue* registryPath = oemValue(OEMPaths::registryPath))
        LOG_OBJECT(Log::levDebug, function) << "RegistryPath " << registryPath->getString();
}

} // namespace Application
