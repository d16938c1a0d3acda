#include "core/FileSystem.h"
#include "core/Process.h"
#include "core/TextConversion.h"
#include "framework/Controller.h"
#include "tests/framework/DriverRun.h"
#include "tests/support/ControllerSandbox.h"
#include "translation/SystemLanguage.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace FrameworkTest
{
namespace
{

std::vector<TestSupport::OEMSetting> recordingOEM()
{
    std::vector<TestSupport::OEMSetting> oem = TestSupport::startableOEM("Translations");
    oem.push_back({"Settings/Translation/EnableDefinitions", OEMPayload(true)});
    oem.push_back({"Settings/Translation/EnableSampling", OEMPayload(true)});
    oem.push_back({"Settings/Translation/SamplesPerString", OEMPayload(int32_t(-5))});
    return oem;
}

TEST(ControllerTranslations, BuiltInEnglishWithoutAFolderIgnoresRecording)
{
    TestSupport::ControllerSandbox<Application::Controller> controller({.oem = recordingOEM()});
    Translation::TranslationManager& manager = *controller->translationManager();
    EXPECT_EQ(manager.FCurrentLanguage, "en");
    EXPECT_FALSE(manager.FDefinitionEnabled);
    EXPECT_FALSE(manager.FSamplingEnabled);
    EXPECT_EQ(manager.FSamplesPerString, 0) << "a negative count becomes 0";
    controller.stop();
    EXPECT_FALSE(exists(controller.dir().file("lng/lng.def")));
}

TEST(ControllerTranslations, RecordingFilesLoadedAtStartAndWrittenAtExit)
{
    std::vector<TestSupport::OEMSetting> oem = recordingOEM();
    oem.push_back({"Settings/TranslationPath", OEMPayload("languages")});
    const auto prepare = [](const TestSupport::TempDir& dir) {
        // A real language folder and the definitions of an earlier run.
        const std::string folder = dir.file("languages");
        Files::createDirectories(folder);
        Translation::TranslationManager maker(nullptr);
        maker.addTranslation(Translation::SystemLanguage("en", "English", "English"));
        ASSERT_TRUE(maker.saveTranslations(Utils::toWide(folder)));
        maker.FDefinitionEnabled = true;
        Translation::VariableSet variables;
        variables.set("size", "1");
        maker.recordRequest("Preloaded", variables);
        std::ofstream(folder + "/lng.def") << maker.definitionsText();
    };
    TestSupport::ControllerSandbox<Application::Controller> controller({.oem = oem, .prepare = prepare});
    Translation::TranslationManager& manager = *controller->translationManager();
    EXPECT_TRUE(manager.FDefinitionEnabled);
    EXPECT_TRUE(manager.FSamplingEnabled);
    EXPECT_NE(manager.definitions().get("Preloaded"), nullptr) << "loaded at start";
    Translation::VariableSet variables;
    variables.set("count", "2");
    manager.recordRequest("Fresh", variables);
    manager.addSample("Fresh", &variables);
    controller.stop();
    const std::string definitions = readText(controller.dir().file("languages/lng.def"));
    EXPECT_NE(definitions.find("Preloaded"), std::string::npos);
    EXPECT_NE(definitions.find("Fresh"), std::string::npos);
    EXPECT_TRUE(exists(controller.dir().file("languages/lng.smp")));
}

TEST(ControllerTranslations, ARecordingFileThatIsAFIFODoesNotHoldTheStart)
{
    for (const std::string name : {"lng.def", "lng.smp"})
    {
        SCOPED_TRACE(name);
        DriverEnvironment env;
        const std::string driver = copyDriver(env.FRoot.file("bin"));
        TestSupport::writeOEMFile(env.FRoot.file("bin/KIV.OEM"), recordingOEM());
        const std::string folder = env.FRoot.file("bin/lng");
        Files::createDirectories(folder);
        Translation::TranslationManager maker(nullptr);
        maker.addTranslation(Translation::SystemLanguage("en", "English", "English"));
        ASSERT_TRUE(maker.saveTranslations(Utils::toWide(folder)));
        ASSERT_EQ(::mkfifo((folder + "/" + name).c_str(), 0644), 0);

        // Nobody ever writes into the FIFO: an open that waits for a writer never ends.
        const std::unique_ptr<Utils::Process> process = startDriver(driver, env, {"KIV.OEM", "--no-init"});
        ASSERT_TRUE(process);
        if (!process->waitForExitTimeout(20000))
        {
            process->terminate(137);
            ADD_FAILURE() << "the start-up still runs after 20 s";
        }
        const DriverOutcome outcome = finishDriver(*process);
        EXPECT_EQ(outcome.exitCode, 0u) << outcome.transcript();
        EXPECT_EQ(outcome.value("Language"), "en") << outcome.transcript();
    }
}

} // namespace
} // namespace FrameworkTest
