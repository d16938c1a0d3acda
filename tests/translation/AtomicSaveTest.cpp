/*
 * Checks that a save which runs out of room leaves the earlier files as they were. Each test puts
 * small old files in a folder, gives the manager content too large for the limit, and runs the
 * save in a forked child with a capped file size. The parent then compares the folder with the old
 * contents, which it can do because the two processes share the disk but not the limit.
 */
#include "LanguageFiles.h"
#include "TranslationFixture.h"

#include "core/AtomicFile.h"
#include "core/TextConversion.h"
#include "translation/RecordingFiles.h"
#include "tests/support/TestPaths.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace TranslationTest;

constexpr rlim_t fileSizeLimit = 300;

// Runs `save` in a child whose files cannot grow past fileSizeLimit (the
// signal that would end it is ignored, so writes fail with EFBIG) and gives
// the child's exit code: 0 when the save reported failure.
int saveWithoutSpace(const std::function<bool()>& save)
{
    // The limit cannot be raised again by an ordinary process once its hard value is lowered, so
    // it is set in a child only.
    const pid_t child = ::fork();
    // The child leaves through _exit, so it neither runs the parent's exit handlers nor flushes
    // its copied buffers.
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        ::_exit(save() ? 1 : 0);
    }
    int status = 0;
    // -1 covers a failed fork or wait and a child ended by a signal, and so never passes for the
    // expected 0.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string bigText()
{
    // 600 characters, so any file that holds this text passes the limit of 300.
    return std::string(fileSizeLimit * 2, 'x');
}

class AtomicSaveTest : public ::testing::Test
{
protected:
    // Each named file keeps its bytes, and no temporary is left beside it.
    void expectUntouched(const std::map<std::string, std::string>& files)
    {
        for (const auto& [name, content] : files)
            EXPECT_EQ(readText(FDir.file(name)), content) << name;
        // The first loop finds changed or missing files, this one finds extra ones.
        for (const auto& entry : std::filesystem::directory_iterator(FDir.path()))
        {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(files.count(name), 0u) << "left behind: " << name;
        }
    }

    TestSupport::TempDir FDir;
    Translation::TranslationManager FManager{nullptr};
};

TEST_F(AtomicSaveTest, AFailedLanguageFileWriteKeepsThePreviousFile)
{
    // Loaded from a separate folder, so FDir holds just the old files.
    TestSupport::TempDir source;
    writeText(source.file("de.lng"), languageFile("de", "", "<String ID='long' Value='" + bigText() + "'/>"));
    ASSERT_TRUE(FManager.startup(source.path(), false));
    const std::map<std::string, std::string> before = {{"de.lng", languageFile("de", "")},
                                                       {"fr.lng", languageFile("fr", "")}};
    for (const auto& [name, content] : before)
        writeText(FDir.file(name), content);

    EXPECT_EQ(saveWithoutSpace([&] { return FManager.saveTranslations(Utils::toWide(FDir.path())); }), 0)
        << "1: the save reported success, 3: no limit";
    // fr.lng stays too: nothing is deleted after a failed write.
    expectUntouched(before);
}

TEST_F(AtomicSaveTest, FailedRecordingFileWritesKeepThePreviousFiles)
{
    FManager.FDefinitionEnabled = true;
    FManager.FSamplingEnabled = true;
    Translation::VariableSet variables;
    // Both name and value are oversized, so a file that stores either one hits the limit.
    variables.set(bigText(), bigText());
    FManager.recordRequest("A", variables);
    const std::map<std::string, std::string> before = {
        {"lng.def", "<TranslationDefinition><String ID='old'/></TranslationDefinition>"},
        {"lng.smp", "<TranslationSamples/>"}};
    for (const auto& [name, content] : before)
        writeText(FDir.file(name), content);

    // One file per run, so that the failure of one cannot hide the success of the other.
    for (const auto& [definitions, samples] : {std::pair(true, false), std::pair(false, true)})
    {
        SCOPED_TRACE(definitions ? "lng.def" : "lng.smp");
        EXPECT_EQ(saveWithoutSpace([&] { return saveRecordingFiles(FManager, FDir.path(), definitions, samples); }),
                  0);
        expectUntouched(before);
    }
}

} // namespace
