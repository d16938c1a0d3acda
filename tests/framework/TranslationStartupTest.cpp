/*
 * Checks how a controller treats the two recording files of its language folder, lng.def and
 * lng.smp: read at start, written at exit, and preserved when they could not be read. The first
 * two tests run a controller in this process through the sandbox and look into its manager. The
 * other two run the driver as a separate process, so that a hang, the exit code and standard error
 * can be judged from outside. All use the settings of recordingOEM, but recording takes effect
 * only where a language folder exists too.
 */
#include "core/FileSystem.h"
#include "core/InputLimits.h"
#include "core/Process.h"
#include "core/TextConversion.h"
#include "framework/Controller.h"
#include "tests/framework/DriverRun.h"
#include "tests/support/ControllerSandbox.h"
#include "tests/support/PathEntry.h"
#include "translation/SystemLanguage.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace FrameworkTest
{
namespace
{

std::vector<TestSupport::OEMSetting> recordingOEM()
{
    std::vector<TestSupport::OEMSetting> oem = TestSupport::startableOEM("Translations");
    oem.push_back({"Settings/Translation/EnableDefinitions", OEMPayload(true)});
    oem.push_back({"Settings/Translation/EnableSampling", OEMPayload(true)});
    // Negative to exercise the lower bound: the manager ends up with 0, as the first test checks.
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
    // The recording files are written when the controller goes down, so looking for lng.def before
    // this call would prove nothing.
    controller.stop();
    EXPECT_FALSE(exists(controller.dir().file("lng/lng.def")));
}

TEST(ControllerTranslations, RecordingFilesLoadedAtStartAndWrittenAtExit)
{
    std::vector<TestSupport::OEMSetting> oem = recordingOEM();
    oem.push_back({"Settings/TranslationPath", OEMPayload("languages")});
    // Handed to the sandbox because the files must be in place before the controller is built,
    // which is when it reads them.
    const auto prepare = [](const TestSupport::TempDir& dir) {
        // A real language folder and the definitions of an earlier run.
        const std::string folder = dir.file("languages");
        Files::createDirectories(folder);
        Translation::TranslationManager maker(nullptr);
        maker.addTranslation(Translation::SystemLanguage("en", "English", "English"));
        // A fatal assertion leaves only this lambda, not the test, and compiles here because the
        // lambda returns void.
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
    // Both ids must be in the file: the write at exit keeps what was loaded at start and adds this
    // run's requests to it.
    const std::string definitions = readText(controller.dir().file("languages/lng.def"));
    EXPECT_NE(definitions.find("Preloaded"), std::string::npos);
    EXPECT_NE(definitions.find("Fresh"), std::string::npos);
    EXPECT_TRUE(exists(controller.dir().file("languages/lng.smp")));
}

TEST(ControllerTranslations, ARecordingFileThatIsAFIFODoesNotHoldTheStart)
{
    // One FIFO at a time, each in a fresh environment, so a hang can be pinned on the one file
    // named in the trace.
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
        // mkfifo fails if the name is taken, so this also confirms that saveTranslations wrote no
        // file of that name.
        ASSERT_EQ(::mkfifo((folder + "/" + name).c_str(), 0644), 0);

        // Nobody ever writes into the FIFO: an open that waits for a writer never ends.
        const std::unique_ptr<Utils::Process> process = startDriver(driver, env, {"KIV.OEM", "--no-init"});
        ASSERT_TRUE(process);
        // The wait is bounded because a blocked open would otherwise hold up the whole test run.
        // ADD_FAILURE does not leave the test, so the output of a terminated driver is still
        // collected and shown below.
        if (!process->waitForExitTimeout(20000))
        {
            process->terminate(137);
            ADD_FAILURE() << "the start-up still runs after 20 s";
        }
        const DriverOutcome outcome = finishDriver(*process);
        EXPECT_EQ(outcome.exitCode, 0u) << outcome.transcript();
        // The driver prints Language after its steps, so this value shows that it got past
        // construction with the translation loaded.
        EXPECT_EQ(outcome.value("Language"), "en") << outcome.transcript();
    }
}

using Entry = TestSupport::PathEntry;
using TestSupport::pathEntryAt;

// A bin folder with the driver, the recording OEM data and an English
// translation in its "lng" folder; the path of the folder.
std::string recordingProgram(const DriverEnvironment& env, std::string& driver)
{
    driver = copyDriver(env.FRoot.file("bin"));
    TestSupport::writeOEMFile(env.FRoot.file("bin/KIV.OEM"), recordingOEM());
    const std::string folder = env.FRoot.file("bin/lng");
    Files::createDirectories(folder);
    Translation::TranslationManager maker(nullptr);
    maker.addTranslation(Translation::SystemLanguage("en", "English", "English"));
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(maker.saveTranslations(Utils::toWide(folder)));
    return folder;
}

// A recording of 100,000 ids, as a long use of the program leaves it.
const std::string& longRecording(const std::string& name)
{
    // Both recordings are built on the first call and kept, as making 100,000 ids for each case
    // would be slow. The returned reference stays valid because a std::map does not move its
    // entries.
    static std::map<std::string, std::string> made;
    // Asked with count, since made[name] would itself insert an empty text and make the recording
    // look finished.
    if (made.count(name) != 0)
        return made[name];
    Translation::TranslationManager maker(nullptr);
    maker.FDefinitionEnabled = maker.FSamplingEnabled = true;
    maker.FSamplesPerString = 1;
    Translation::VariableSet variables;
    variables.set("BlockSize", "512");
    for (int id = 0; id < 100000; ++id)
    {
        const std::string text = "Recorded.Id" + std::to_string(id);
        maker.recordRequest(text, variables);
    }
    made["lng.def"] = maker.definitionsText();
    made["lng.smp"] = maker.samplesText();
    return made[name];
}

// A recording file that start-up could not read is not replaced at exit by
// the few entries of the run: a damaged or oversized one is kept aside whole
// before anything is written, and a FIFO or a link to a device is left as it
// was; one line on standard error names the path and says why.
TEST(ControllerTranslations, AnUnreadableRecordingFileIsNotReplacedAtExit)
{
    // One state of the recording file before the run and what must become of it. make creates it
    // at path; the plain file name serves only to pick the matching long recording. told is the
    // text that must follow the path on standard error, and setAside says whether the file is
    // expected under a new name.
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path, const std::string& file)> make;
        bool setAside;
        const char* told;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         false, " is a FIFO, not a regular file; not read, and not written at exit"},
        {"a link to /dev/zero",
         [](const std::string& path, const std::string&) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
         false, " is a character device, not a regular file; not read, and not written at exit"},
        {"larger than its limit",
         [](const std::string& path, const std::string&) {
             std::ofstream(path) << "<TranslationDefinition/>";
             // truncate lengthens the file with zeros, so it passes the limit by one byte without
             // that much being written. The expected message spells out 268435456 (256 MiB), so a
             // change of maxRecordingFileBytes must be made there too.
             ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(Files::maxRecordingFileBytes + 1)), 0);
         },
         true, " is damaged (holds 268435457 bytes, more than the 268435456 it may hold); kept as "},
        {"damaged", [](const std::string& path, const std::string&) { std::ofstream(path) << "<Translation"; }, true,
         " is damaged ("},
        {"a long recording cut in half",
         [](const std::string& path, const std::string& file) {
             // Unlike the short damaged case, which breaks off in its first tag, this text is well
             // formed for a long way before it ends.
             const std::string text = longRecording(file);
             std::ofstream(path, std::ios::binary) << text.substr(0, text.size() / 2);
         },
         true, " is damaged ("},
    };
    for (const std::string file : {"lng.def", "lng.smp"})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(file + " " + c.name);
            DriverEnvironment env;
            std::string driver;
            const std::string path = recordingProgram(env, driver) + "/" + file;
            c.make(path, file);
            const Entry before = pathEntryAt(path);
            const uint64_t size = Files::fileSize(path);

            // With --no-init the driver never calls init(), so reading belongs to the controller's
            // construction and writing to its destruction when main returns.
            const DriverOutcome outcome = runDriver(driver, env, {"KIV.OEM", "--no-init"});
            ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
            // The file's own path, with one "/" between its parts.
            const auto told = [&](const std::string& line) { return line.find(path + c.told) != std::string::npos; };
            // Exactly one line: the refusal at start is told, and the exit does not repeat it.
            EXPECT_EQ(std::count_if(outcome.error.begin(), outcome.error.end(), told), 1) << outcome.transcript();
            if (c.setAside)
            {
                EXPECT_TRUE(pathEntryAt(path + ".damaged.1") == before) << "the file itself, renamed";
                EXPECT_EQ(Files::fileSize(path + ".damaged.1"), size);
                // The short damaged file also begins with this text, so the check means something
                // only together with the rename proved above.
                EXPECT_NE(readText(path).find("<Translation"), std::string::npos) << "this run's record";
            }
            else
            {
                EXPECT_TRUE(pathEntryAt(path) == before);
                EXPECT_FALSE(exists(path + ".damaged.1"));
            }
        }
}

} // namespace
} // namespace FrameworkTest
