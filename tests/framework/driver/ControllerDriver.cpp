// Starts an Application::Controller the way the program does, for tests that
// need a process of their own: argv[1] is the OEM file name, then steps.
//   --remove-cwd          the working folder is removed before start-up
//   --no-init             construction only
//   --debug-log 0|1       setDebugLogEnabled after init
//   --debug-log-file F    setDebugLogFile after init
//   --set-int KEY VALUE   a setting written into the tree
//   --ready FILE          created once init is done
//   --wait-signal MS      polls the guard until a later copy signals
//   --wait-file FILE      waits (10 s at most) until FILE exists
//   --poll-until FILE     polls the guard until FILE exists (10 s at most)
//   --log TEXT            a debug line
//   --switch-under-load N a second thread logs "load line 0" to N - 1 while
//                         the debug log is switched on (after a tenth of them)
// Prints NAME=value lines for the paths, versions and global variables.
#include "config/ConfigNode.h"
#include "core/Log.h"
#include "framework/Controller.h"
#include "framework/ControllerEventHandler.h"
#include "translation/TranslationManager.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

class SignalCounter : public Application::GUIControllerEventHandler
{
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override {}
    void onConfigurationLoaded() override {}
    void onMessage(std::string) override {}
    void onTimer() override {}
    void onSecondaryInstanceSignal() override { ++FSignals; }
    int FSignals = 0;
};

void printPaths(const Application::Controller& c)
{
    std::cout << "ApplicationExecutablePath=" << c.applicationExecutablePath() << "\n"
              << "ApplicationResourcePath=" << c.applicationResourcePath() << "\n"
              << "ExecutableName=" << c.executableName() << "\n"
              << "StartupPath=" << c.startupPath() << "\n"
              << "UserHomePath=" << c.userHomePath() << "\n"
              << "UserDataPath=" << c.userDataPath() << "\n"
              << "AppUserDataPath=" << c.appUserDataPath() << "\n"
              << "ShortVersion=" << c.shortVersion() << "\n"
              << "LongVersion=" << c.longVersion() << "\n"
              << "Settings=" << (c.configuration() ? "yes" : "no") << "\n";
    for (const auto& [name, value] : c.translationManager()->FGlobalVariables.variables())
        std::cout << "Global." << name << "=" << value << "\n";
    std::cout << "Language=" << c.translationManager()->FCurrentLanguage << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: controller_driver OEMFILE [steps]\n";
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const std::string& arg : args)
        if (arg == "--remove-cwd")
        {
            char cwd[4096];
            if (::getcwd(cwd, sizeof(cwd)))
                ::rmdir(cwd);
        }
    Application::Controller controller("", argv[1], false);
    bool init = true;
    for (const std::string& arg : args)
        if (arg == "--no-init")
            init = false;
    if (init)
        controller.init();
    SignalCounter counter;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--debug-log" && hasValue)
            controller.setDebugLogEnabled(args[++i] == "1");
        else if (arg == "--debug-log-file" && hasValue)
            controller.setDebugLogFile(args[++i]);
        else if (arg == "--log" && hasValue)
            LOG_GLOBAL(Log::levDebug, "driver") << args[++i];
        else if (arg == "--switch-under-load" && hasValue)
        {
            const int total = std::stoi(args[++i]);
            std::atomic<int> sent{0};
            std::thread logger([&] {
                for (int line = 0; line < total; ++line)
                {
                    LOG_GLOBAL(Log::levDebug, "driver") << "load line " << line;
                    sent = line + 1;
                }
            });
            while (sent < total / 10)
                std::this_thread::yield();
            controller.setDebugLogEnabled(true);
            std::cout << "SentAtSwitch=" << sent << "\n";
            logger.join();
        }
        else if (arg == "--set-int" && i + 2 < args.size() && controller.configuration())
        {
            controller.configuration()->getOrCreateValue(args[i + 1])->setInt(std::stoi(args[i + 2]));
            i += 2;
        }
        else if (arg == "--ready" && hasValue)
            std::ofstream(args[++i]) << "ready\n";
        else if (arg == "--wait-file" && hasValue)
        {
            const std::string path = args[++i];
            for (int tries = 0; tries < 500 && ::access(path.c_str(), F_OK) != 0; ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        else if (arg == "--poll-until" && hasValue)
        {
            const std::string path = args[++i];
            for (int tries = 0; tries < 500 && ::access(path.c_str(), F_OK) != 0; ++tries)
            {
                controller.pollSingleInstance();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            controller.pollSingleInstance();
            std::cout << "Signals=" << counter.FSignals << "\n";
        }
        else if (arg == "--wait-signal" && hasValue)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(args[++i]));
            while (counter.FSignals == 0 && std::chrono::steady_clock::now() < end)
            {
                controller.pollSingleInstance();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::cout << "Signals=" << counter.FSignals << "\n";
        }
    }
    printPaths(controller);
    std::cout.flush();
    return 0;
}
