// Paths where a language, Lua or recording file is expected but something
// else stands: nothing there may hold the start, feed it without end or get
// read, and a swap of the path after any check is caught by the open itself.

#include "LanguageFiles.h"

#include "core/File.h"
#include "core/InputLimits.h"
#include "translation/RecordingFiles.h"
#include "translation/TranslationFiles.h"
#include "translation/TranslationManager.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/GuardedFifo.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;
using TranslationTest::languageFile;

bool logged(const TestSupport::ScopedLogCapture& log, const std::string& words)
{
    for (const auto& line : log.lines())
        if (line.message.find(words) != std::string::npos)
            return true;
    return false;
}

} // namespace

// Each file the translations read, with a FIFO, a link to /dev/zero or a
// folder in its place: the start goes on with what else is there, at once,
// with a line naming the path and what it is. A start that waited for the
// FIFO's writer would wait until the guard frees it, 20 s on: ten seconds
// tell it apart however busy the machine.
TEST(TranslationOddFiles, EachReaderRefusesWhatIsNoRegularFile)
{
    struct Kind
    {
        const char* name;
        const char* words;
    };
    const Kind kinds[] = {{"fifo", "is a FIFO, not a regular file"},
                          {"zero", "is a character device, not a regular file"}};
    const char* places[] = {"de.lng", "functions.lua", "lng.def", "lng.smp"};
    for (const Kind& kind : kinds)
        for (const char* place : places)
        {
            SCOPED_TRACE(std::string(kind.name) + " as " + place);
            TestSupport::TempDir dir;
            TranslationTest::writeText(dir.file("en.lng"), languageFile("en", ""));
            const std::string path = dir.file(place);
            std::optional<TestSupport::GuardedFifo> fifo;
            if (std::string(kind.name) == "fifo")
                ASSERT_TRUE(fifo.emplace(path).made());
            else
                ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);

            TestSupport::ScopedLogCapture log;
            Translation::TranslationManager manager(nullptr);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(manager.startup(dir.path(), false));
            Translation::loadRecordingFiles(manager, dir.path(), true, true);
            EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
            std::set<std::string> ids;
            manager.getTranslationIDs(ids);
            EXPECT_EQ(ids, std::set<std::string>{"en"});
            EXPECT_TRUE(logged(log, path + " " + kind.words));
            if (fifo)
            {
                EXPECT_FALSE(fifo->freedAStuckReader()) << "an open waited for a writer";
            }
        }
}

// A language file swapped for a FIFO while it is opened: whatever the path
// names at the moment of the open, either a regular file is opened or the
// open is refused at once; none waits for a writer. The guard frees a stuck
// open only 20 s after the FIFO was made, so such an open lasts 18 s or more
// (the swapping stops after 2 s): the timing tells it from an open that a
// busy machine merely kept from the processor for a while.
TEST(TranslationOddFiles, APathSwappedForAFIFOIsCaughtByTheOpen)
{
    TestSupport::TempDir dir;
    TranslationTest::writeText(dir.file("real.lng"), languageFile("de", ""));
    TestSupport::GuardedFifo fifo(dir.file("pipe"), 20s);
    ASSERT_TRUE(fifo.made());
    const std::string path = dir.file("de.lng");
    ASSERT_EQ(::symlink("real.lng", path.c_str()), 0);

    // Turns the link between the file and the FIFO as fast as it can.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (bool toFifo = true; !stop.load(); toFifo = !toFifo)
        {
            const std::string next = dir.file("next");
            ::unlink(next.c_str());
            if (::symlink(toFifo ? "pipe" : "real.lng", next.c_str()) == 0)
                std::rename(next.c_str(), path.c_str());
        }
    });
    int opened = 0;
    int refused = 0;
    int slow = 0;
    int notRegular = 0;
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < end && slow == 0)
    {
        Files::File file(path);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = Translation::openRegularFile(file, Files::maxLanguageFileBytes);
        if (std::chrono::steady_clock::now() - start > 10s)
            ++slow;
        struct stat status{};
        if (ok && (::fstat(file.descriptor(), &status) != 0 || !S_ISREG(status.st_mode)))
            ++notRegular;
        ++(ok ? opened : refused);
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(slow, 0) << "an open waited for a writer";
    EXPECT_EQ(notRegular, 0);
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

// One byte past its size limit a language file is refused, though it holds
// a whole document (padded with blanks), by its size before a byte is read:
// the reason names the size and the limit, where a read stopped by a limit
// could only say "File too large". At the limit the open takes it (a sparse
// file: reading 64 MiB of blanks would cost seconds).
TEST(TranslationOddFiles, ALanguageFileIsOpenedUpToItsSizeLimit)
{
    TestSupport::TempDir dir;
    TranslationTest::writeText(dir.file("de.lng"), languageFile("de", ""));
    TranslationTest::writePadded(dir.file("fr.lng"), languageFile("fr", ""), Files::maxLanguageFileBytes + 1);
    Translation::TranslationManager manager(nullptr);
    EXPECT_TRUE(manager.startup(dir.path(), false));
    std::set<std::string> ids;
    manager.getTranslationIDs(ids);
    EXPECT_EQ(ids, std::set<std::string>{"de"});
    ASSERT_EQ(manager.refusedFiles().size(), 1u);
    EXPECT_EQ(manager.refusedFiles()[0].id, "fr");
    EXPECT_EQ(manager.refusedFiles()[0].reason,
              dir.file("fr.lng") + " holds " + std::to_string(Files::maxLanguageFileBytes + 1) +
                  " bytes, more than the " + std::to_string(Files::maxLanguageFileBytes) + " it may hold");

    for (const uint64_t size : {Files::maxLanguageFileBytes, Files::maxLanguageFileBytes + 1})
    {
        const std::string path = dir.file("sparse.lng");
        TranslationTest::writeText(path, "");
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
        Files::File file(path);
        EXPECT_EQ(Translation::openRegularFile(file, Files::maxLanguageFileBytes), size <= Files::maxLanguageFileBytes)
            << size;
    }
}
