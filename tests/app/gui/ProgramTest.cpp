// The built program run as a user runs it: under the display of the tests,
// with settings folders that do not exist yet, a second copy beside the
// first, alone in an empty folder (with and without its OEM data linked in),
// and without a display.

#include "app/gui/MainButtons.h"
#include "core/PointerRandomAccessStream.h"
#include "core/Process.h"
#include "framework/PictureHeader.h"
#include "oem/OEMRoot.h"
#include "tests/app/gui/ProgramContent.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LockHolders.h"
#include "tests/support/PathEntry.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gui/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;

// GTK and the libraries under it keep caches for the life of the process;
// a sanitizer build of the program would report them at its end.
constexpr const char* leakSuppressions = "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\n"
                                         "leak:libgobject-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\n"
                                         "leak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libcairo.so\n"
                                         "leak:libX11.so\nleak:libgio-2.0.so\n";

// One run of the program through env(1), which sets and clears its
// variables; its standard error is gathered while it runs.
class ProgramRun
{
public:
    ProgramRun(const std::string& program, const std::string& folder, const std::vector<std::string>& environment)
    {
        FProcess.setExecutable("env");
        FProcess.setWorkingDirectory(folder);
        for (const std::string& setting : environment)
            FProcess.addArgument(setting);
        FProcess.addArgument(program);
        FStarted = FProcess.start();
        if (FStarted)
            FProcess.closeInput();
    }

    bool started() const { return FStarted; }
    bool running()
    {
        drain();
        return FProcess.isRunning();
    }
    // Whether it ended within the time.
    bool waitForEnd(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!FProcess.waitForExitTimeout(50))
        {
            drain();
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        }
        drain();
        return true;
    }
    uint32_t exitCode() const { return FProcess.exitCode(); }
    const std::string& errorText() const { return FError; }
    void kill()
    {
        FProcess.terminate(137);
        FProcess.waitForExit();
    }

private:
    void drain()
    {
        std::string line;
        while (FProcess.readErrorLine(line))
            FError += line + "\n";
        while (FProcess.readOutputLine(line))
        {
        }
    }

    Utils::Process FProcess;
    bool FStarted = false;
    std::string FError;
};

std::string programPath()
{
    return KIV_PROGRAM_PATH;
}

// The titles of the display's top-level windows, from xwininfo.
std::string windowTree()
{
    Utils::Process process;
    process.setExecutable("xwininfo");
    process.addArgument("-root");
    process.addArgument("-tree");
    std::string text;
    if (!process.start())
        return text;
    process.closeInput();
    char buffer[4096];
    while (process.isRunning() || !process.waitForExitTimeout(0))
        while (const uint32_t count = process.readOutput(buffer, sizeof buffer))
            text.append(buffer, count);
    while (const uint32_t count = process.readOutput(buffer, sizeof buffer))
        text.append(buffer, count);
    return text;
}

bool windowWithTitle(const std::string& part)
{
    return windowTree().find(part) != std::string::npos;
}

bool waitForWindow(const std::string& part, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (windowWithTitle(part))
            return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

class ProgramBlackBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (scripts/test runs the tests under xvfb-run)";
        if (!TestSupport::haveProgram("xwininfo"))
            GTEST_SKIP() << "xwininfo missing (x11-utils; scripts/install-deps installs it)";
        std::ofstream(FDir.file("lsan.supp")) << leakSuppressions;
    }

    // Settings, data and home folders that the program has to make itself.
    std::vector<std::string> freshEnvironment(const std::string& name) const
    {
        return {"HOME=" + FDir.file(name + "-home"), "XDG_CONFIG_HOME=" + FDir.file(name + "-config"),
                "XDG_DATA_HOME=" + FDir.file(name + "-data"), "KIVAPX_REGISTRY_DIR=" + FDir.file(name + "-registry"),
                "LSAN_OPTIONS=suppressions=" + FDir.file("lsan.supp") + ":print_suppressions=0", "LANGUAGE=en"};
    }

    // A copy of the program with the test's content beside it, so that the
    // run does not depend on what the build tree holds.
    std::string installedCopy(const std::vector<TestSupport::OEMSetting>& oem,
                              const std::map<std::string, std::string>& texts = MainTest::mainWindowTexts())
    {
        const std::string folder = FDir.file("bin");
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(programPath(), folder + "/kivapx",
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_TRUE(MainTest::writeProgramContent(folder, oem, texts));
        return folder + "/kivapx";
    }

    TestSupport::TempDir FDir;
};

TEST_F(ProgramBlackBox, ShowsItsWindowAndASecondCopyEndsWithZeroWhileTheFirstRuns)
{
    const std::string instance = "KIVMainTest" + std::to_string(::getpid());
    std::vector<TestSupport::OEMSetting> oem = MainTest::mainWindowOEM("BlackBox");
    oem.push_back({"Settings/SingleInstanceID", OEMPayload(instance)});
    // The first copy holds its debug log file; the second hands over before
    // it would start one.
    MainTest::setOEM(oem, "Settings/DebugLogDefault", OEMPayload(true));
    // A title of the copy's own: the windows of this test program's earlier
    // tests bear the usual one, and may still be on the display.
    std::map<std::string, std::string> texts = MainTest::mainWindowTexts();
    const std::string title = "KIVAPX black box " + std::to_string(::getpid());
    texts["WindowMain.Title"] = title;
    const std::string program = installedCopy(oem, texts);
    std::filesystem::create_directories(FDir.file("start"));

    ProgramRun first(program, FDir.file("start"), freshEnvironment("first"));
    ASSERT_TRUE(first.started());
    const bool shown = waitForWindow(title, 20s);
    EXPECT_TRUE(shown) << first.errorText();
    EXPECT_TRUE(first.running()) << first.errorText();
    EXPECT_TRUE(std::filesystem::is_directory(FDir.file("first-registry")));
    EXPECT_TRUE(std::filesystem::is_directory(FDir.file("first-data")));

    if (shown)
    {
        ProgramRun second(program, FDir.file("start"), freshEnvironment("first"));
        ASSERT_TRUE(second.started());
        ASSERT_TRUE(second.waitForEnd(20s)) << second.errorText();
        EXPECT_EQ(second.exitCode(), 0u) << second.errorText();
        EXPECT_EQ(second.errorText(), "") << "a copy that hands over says nothing";
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(first.running()) << first.errorText();
        EXPECT_TRUE(windowWithTitle(title));
    }
    first.kill();
}

TEST_F(ProgramBlackBox, AloneInAnEmptyFolderItEndsWithOneAndAReasonAndNoWindow)
{
    const std::string folder = FDir.file("alone");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(programPath(), folder + "/kivapx");
    const std::string before = windowTree();

    ProgramRun run(folder + "/kivapx", folder, freshEnvironment("alone"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForEnd(30s)) << run.errorText();
    EXPECT_EQ(run.exitCode(), 1u) << run.errorText();
    EXPECT_NE(run.errorText().find("Could not load OEM"), std::string::npos) << run.errorText();
    EXPECT_FALSE(windowWithTitle("kivapx")) << windowTree();
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), "kivapx");
}

// A damaged OEM file ends the start with code 1 and the reader's own account
// of where the data breaks and in which value, once, on standard error: the
// log lines held at that point are never written anywhere.
TEST_F(ProgramBlackBox, ADamagedOEMFileEndsWithOneAndSaysWhereItBreaks)
{
    const std::string program = installedCopy(MainTest::mainWindowOEM("Damaged"));
    const std::string folder = FDir.file("bin");
    std::string bytes;
    {
        std::ifstream in(folder + "/KIV.OEM", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 1000u);
    bytes.resize(bytes.size() / 2);
    std::ofstream(folder + "/KIV.OEM", std::ios::binary | std::ios::trunc) << bytes;
    std::string reason;
    {
        OEMRoot holder;
        Utils::PointerRandomAccessStream in(bytes.data(), bytes.size());
        ASSERT_FALSE(loadOEMBlob(holder, in, &reason));
    }
    ASSERT_NE(reason.find("offset"), std::string::npos) << reason;

    ProgramRun run(program, folder, freshEnvironment("damaged"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForEnd(30s)) << run.errorText();
    EXPECT_EQ(run.exitCode(), 1u) << run.errorText();
    const std::string& error = run.errorText();
    size_t told = 0;
    for (size_t at = error.find(reason); at != std::string::npos; at = error.find(reason, at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << "expected once: " << reason << "\n" << error;
    EXPECT_NE(error.find("Could not load OEM: " + folder + "/"), std::string::npos) << error;
    EXPECT_NE(error.find("/KIV.OEM: " + reason), std::string::npos) << error;
}

// A size from the status of the running process whose executable is
// `program`, from /proc: "VmRSS:" what it holds now, "VmHWM:" the most it
// has held. 0 when none runs.
uint64_t statusBytesOf(const std::string& program, const char* field)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "exe", error) != program)
            continue;
        std::ifstream status(entry.path() / "status");
        std::string word;
        while (status >> word)
            if (word == field)
            {
                uint64_t kilobytes = 0;
                status >> kilobytes;
                return kilobytes * 1024;
            }
    }
    return 0;
}

uint64_t residentBytesOf(const std::string& program)
{
    return statusBytesOf(program, "VmRSS:");
}

// Waits for the program's window and its data folder, which it makes once
// its settings are read, while watching its memory: false once it holds
// more than `limit` (the caller then kills it before it takes the machine's
// memory) or the time is up.
bool waitForWindowWithin(const std::string& program, const std::string& dataFolder, uint64_t limit,
                         std::chrono::milliseconds timeout, uint64_t& peak)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round)
    {
        peak = std::max(peak, residentBytesOf(program));
        if (peak > limit)
            return false;
        if (round % 10 == 9 && std::filesystem::is_directory(dataFolder) && windowWithTitle("KIVAPX"))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

using Entry = TestSupport::PathEntry;
using TestSupport::pathEntryAt;

// A FIFO without a writer, a link to an endless device, or a folder at `path`.
void putOddEntry(const std::string& kind, const std::string& path)
{
    std::filesystem::remove(path);
    if (kind == "FIFO")
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else if (kind == "link to /dev/zero")
        ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
    else
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
}

const char* const oddKinds[] = {"FIFO", "link to /dev/zero", "folder"};

// What the refusal of each odd kind says after the path.
std::string refusalWords(const std::string& kind)
{
    const std::string what = kind == "FIFO" ? "FIFO" : kind == "folder" ? "folder" : "character device";
    return " is a " + what + ", not a regular file";
}

// The settings hive names a link as one: it is never written through.
std::string hiveRefusalWords(const std::string& kind)
{
    return kind == "link to /dev/zero" ? " is a symbolic link to a character device, not a regular file"
                                       : refusalWords(kind);
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Far above what a start that ends at its OEM data holds, sanitizer included.
constexpr uint64_t oddOEMLimit = 400ull << 20;

// OEM data that is no regular file: the start ends at once with one and the
// reason, reads nothing into memory, and leaves the entry as it was.
TEST_F(ProgramBlackBox, AnOEMFileThatIsNoRegularFileEndsTheStartWithOne)
{
    const std::string program = installedCopy(MainTest::mainWindowOEM("OddOEM"));
    const std::string oemFile = FDir.file("bin/KIV.OEM");
    std::filesystem::create_directories(FDir.file("start"));
    for (const char* kind : oddKinds)
    {
        SCOPED_TRACE(kind);
        putOddEntry(kind, oemFile);
        const Entry before = pathEntryAt(oemFile);

        ProgramRun run(program, FDir.file("start"), freshEnvironment("oddoem"));
        ASSERT_TRUE(run.started());
        // Watched while it runs, so that an endless read cannot take the machine's memory.
        uint64_t peak = 0;
        bool ended = false;
        for (auto deadline = std::chrono::steady_clock::now() + 15s;
             !ended && peak < oddOEMLimit && std::chrono::steady_clock::now() < deadline;)
        {
            ended = run.waitForEnd(20ms);
            peak = std::max(peak, residentBytesOf(program));
        }
        if (!ended)
            run.kill();
        EXPECT_TRUE(ended) << run.errorText();
        EXPECT_LT(peak, oddOEMLimit) << "the start read the " << kind << " into memory";
        EXPECT_EQ(run.exitCode(), 1u) << run.errorText();
        EXPECT_NE(run.errorText().find("Could not load OEM"), std::string::npos) << run.errorText();
        EXPECT_EQ(occurrences(run.errorText(), "/KIV.OEM" + refusalWords(kind)), 1u) << run.errorText();
        EXPECT_TRUE(pathEntryAt(oemFile) == before);
    }
}

// A settings hive that is no regular file: the program starts with its
// window and without settings, and neither reads it into memory nor renames
// or writes over it. Without settings the debug log stays closed: standard
// error says once what stands at the path.
TEST_F(ProgramBlackBox, AHiveThatIsNoRegularFileStartsWithEmptySettings)
{
    const std::string program = installedCopy(MainTest::mainWindowOEM("OddHive"));
    std::filesystem::create_directories(FDir.file("start"));

    // A normal start first: what it holds is the yardstick.
    uint64_t normalResident = 0;
    {
        ProgramRun normal(program, FDir.file("start"), freshEnvironment("normal"));
        ASSERT_TRUE(normal.started());
        EXPECT_TRUE(waitForWindowWithin(program, FDir.file("normal-data"), UINT64_MAX, 20s, normalResident))
            << normal.errorText();
        normal.kill();
    }
    const uint64_t limit = normalResident + (100ull << 20);

    int index = 0;
    for (const char* kind : oddKinds)
    {
        SCOPED_TRACE(kind);
        const std::string name = "odd" + std::to_string(++index);
        std::vector<std::string> environment = freshEnvironment(name);
        std::filesystem::create_directories(FDir.file(name + "-registry"));
        const std::string hive = FDir.file(name + "-registry/HKEY_CURRENT_USER.xml");
        putOddEntry(kind, hive);
        const Entry before = pathEntryAt(hive);

        ProgramRun run(program, FDir.file("start"), environment);
        ASSERT_TRUE(run.started());
        uint64_t peak = 0;
        EXPECT_TRUE(waitForWindowWithin(program, FDir.file(name + "-data"), limit, 20s, peak)) << run.errorText();
        EXPECT_LT(peak, limit) << "the start read the " << kind << " into memory";
        EXPECT_TRUE(run.running()) << run.errorText();
        run.kill();
        EXPECT_EQ(occurrences(run.errorText(), hive + hiveRefusalWords(kind)), 1u) << run.errorText();

        EXPECT_TRUE(pathEntryAt(hive) == before);
        EXPECT_EQ(TestSupport::folderEntries(FDir.file(name + "-registry")),
                  (std::vector<std::string>{"HKEY_CURRENT_USER.xml", "HKEY_CURRENT_USER.xml.lock"}));
    }
}

// 128 pictures of 4000 x 4000, each within its own limit, took the start to
// 3 GB and more than a minute: their total was counted when the data loaded,
// but the main window's buttons decoded their pictures from a copy of their
// group all the same. Past the total a picture is decoded on no route: the
// window comes, the memory stays far below that, and standard error and the
// debug log say once how many pictures were left out, of how many pixels
// against which limit.
TEST_F(ProgramBlackBox, OEMPicturesPastTheirTotalAreDecodedOnNoRoute)
{
    constexpr uint64_t side = 4000;
    constexpr uint64_t pictures = 128;
    const std::vector<uint8_t> png = TestSupport::blackPng(side, side);
    const OEMPayload large(png.data(), png.size());
    std::vector<TestSupport::OEMSetting> oem = MainTest::mainWindowOEM("LargePictures");
    MainTest::setOEM(oem, "Settings/DebugLogDefault", OEMPayload(true));
    // Every state of every main window button, and device icons (the start
    // decodes them all for its table) up to the count. The icons come first
    // in the tree: the two the total lets in are icons.
    std::vector<std::string> paths = {"UI/Config/DeviceList/Icons/Z/Image"};
    for (const MainButtonLayout& button : mainButtonLayouts)
        for (const char* state : {"Normal", "Hover", "Pushing", "Disabled"})
            paths.push_back(std::string("UI/Graphics/WindowMain/") + button.oemGroup + "/" + state);
    for (int icon = 0; paths.size() < pictures; ++icon)
        paths.push_back("UI/Config/DeviceList/Icons/Large" + std::to_string(icon) + "/Image");
    for (const std::string& path : paths)
        MainTest::setOEM(oem, path, large);
    const std::string program = installedCopy(oem);
    std::filesystem::create_directories(FDir.file("start"));

    ProgramRun run(program, FDir.file("start"), freshEnvironment("large"));
    ASSERT_TRUE(run.started());
    constexpr uint64_t limit = 1ull << 30;
    uint64_t peak = 0;
    EXPECT_TRUE(waitForWindowWithin(program, FDir.file("large-data"), limit, 120s, peak)) << run.errorText();
    peak = std::max(peak, statusBytesOf(program, "VmHWM:"));
    EXPECT_LE(peak, limit) << "the start decoded pictures past the total";
    EXPECT_TRUE(run.running()) << run.errorText();
    run.kill();

    const uint64_t admitted = WXUtils::maxOEMPicturePixels / (side * side);
    const std::vector<std::string> numbers = {std::to_string(pictures - admitted), std::to_string(pictures),
                                              std::to_string(pictures * side * side),
                                              std::to_string(WXUtils::maxOEMPicturePixels)};
    // The one line that says it, and every number in it as a word of its own.
    const auto toldOnce = [&numbers](const std::string& text, const char* where) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.find("left out") != std::string::npos)
                lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u) << where << ":\n" << text;
        std::istringstream words(lines[0]);
        const std::vector<std::string> said{std::istream_iterator<std::string>(words),
                                            std::istream_iterator<std::string>()};
        for (const std::string& number : numbers)
            EXPECT_NE(std::find(said.begin(), said.end(), number), said.end()) << where << ": " << lines[0];
    };
    toldOnce(run.errorText(), "standard error");
    std::ifstream logFile(FDir.file("large-home/debug.log"));
    toldOnce({std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>()}, "the debug log");
}

// Hostile contents of a language file, as the language file fuzz target's
// seeds hold them too.
std::string languageFileWithEntities()
{
    // Each entity ten of the one before: expanded, a billion bytes.
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE Translation [\n <!ENTITY a \"aaaaaaaaaa\">\n";
    for (char name = 'b'; name <= 'j'; ++name)
    {
        text += std::string(" <!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i)
            text += std::string("&") + static_cast<char>(name - 1) + ";";
        text += "\">\n";
    }
    return text + "]>\n<Translation ISOLanguageID=\"en\" ISOCountryID=\"\" EnglishLanguageName=\"English\" "
                  "EnglishCountryName=\"\" LocalLanguageName=\"English\" LocalCountryName=\"\" WindowsLocaleID=\"0\">"
                  "<Strings><String ID=\"WindowMain.Title\" Value=\"&j;\"/></Strings></Translation>\n";
}

std::string deeplyNestedLanguageFile()
{
    std::string text = "<Translation ISOLanguageID=\"en\" ISOCountryID=\"\" EnglishLanguageName=\"English\" "
                       "EnglishCountryName=\"\" LocalLanguageName=\"English\" LocalCountryName=\"\" "
                       "WindowsLocaleID=\"0\"><Strings>";
    for (int depth = 0; depth < 100000; ++depth)
        text += "<a>";
    return text + "</Strings></Translation>\n";
}

// The English language file stands in for every text: refused, the start
// ends with one, naming the file and why, as for missing OEM data, instead of
// a window of raw text ids.
TEST_F(ProgramBlackBox, ARefusedEnglishLanguageFileEndsTheStartWithOne)
{
    const std::string program = installedCopy(MainTest::mainWindowOEM("OddEnglish"));
    const std::string english = FDir.file("bin/lng/en.lng");
    std::string good;
    {
        std::ifstream in(english, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::create_directories(FDir.file("start"));
    struct Case
    {
        const char* name;
        std::function<void()> make;
        const char* reason; // after the file's path
    };
    const Case cases[] = {
        {"a FIFO", [&] { putOddEntry("FIFO", english); }, " is a FIFO, not a regular file"},
        {"a link to /dev/zero", [&] { putOddEntry("link to /dev/zero", english); },
         " is a character device, not a regular file"},
        {"a folder", [&] { putOddEntry("folder", english); }, " is a folder, not a regular file"},
        {"1 GiB",
         [&] {
             std::ofstream(english, std::ios::binary | std::ios::trunc) << good;
             ASSERT_EQ(::truncate(english.c_str(), 1ll << 30), 0);
         },
         " holds 1073741824 bytes, more than the 67108864 it may hold"},
        // The parser stops at the declarations' end, before any element.
        {"with entities", [&] { std::ofstream(english, std::ios::trunc) << languageFileWithEntities(); },
         ": no root element"},
        {"deeply nested", [&] { std::ofstream(english, std::ios::trunc) << deeplyNestedLanguageFile(); },
         ": elements nested deeper than "},
        {"with a NUL byte",
         [&] {
             std::string text = good;
             text.insert(text.find("<Strings>"), 1, '\0');
             std::ofstream(english, std::ios::binary | std::ios::trunc) << text;
         },
         ": a zero byte at offset "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(english);
        c.make();
        const Entry before = pathEntryAt(english);

        ProgramRun run(program, FDir.file("start"), freshEnvironment("oddenglish"));
        ASSERT_TRUE(run.started());
        if (!run.waitForEnd(30s))
        {
            run.kill();
            ADD_FAILURE() << "still running: " << run.errorText();
            continue;
        }
        EXPECT_EQ(run.exitCode(), 1u) << run.errorText();
        const std::string fatal = "Could not load translations: ";
        const size_t at = run.errorText().find(fatal);
        ASSERT_NE(at, std::string::npos) << run.errorText();
        const std::string line = run.errorText().substr(at, run.errorText().find('\n', at) - at);
        EXPECT_NE(line.find("/lng/en.lng" + std::string(c.reason)), std::string::npos) << line;
        EXPECT_TRUE(pathEntryAt(english) == before);
    }
}

// The shipped data names a single instance: in the machine's own network
// namespace, a program or test holding that name would make this copy a later
// one, which ends at once. A namespace of its own needs root. The settings
// switch the debug log on, so that the run says where its data came from.
TEST_F(ProgramBlackBox, WithItsOEMDataLinkedInItStartsAloneInAnEmptyFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace of its own (unshare --net)";
    const std::string folder = FDir.file("embedded");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(KIV_EMBEDDED_PROGRAM_PATH, folder + "/kivapx");
    std::filesystem::create_directories(FDir.file("embedded-registry"));
    std::ofstream(FDir.file("embedded-registry/HKEY_CURRENT_USER.xml"))
        << "<Registry><Key Name=\"Software\"><Key Name=\"KIVAPX\"><Key Name=\"Settings\">"
           "<Value Name=\"DebugLog\" Type=\"4\" Hex=\"01000000\" /></Key></Key></Key></Registry>";
    const std::string before = windowTree();

    std::vector<std::string> environment = freshEnvironment("embedded");
    environment.push_back("unshare");
    environment.push_back("--net");
    ProgramRun run(folder + "/kivapx", folder, environment);
    ASSERT_TRUE(run.started());
    bool shown = false;
    for (auto deadline = std::chrono::steady_clock::now() + 20s; !shown && std::chrono::steady_clock::now() < deadline;)
    {
        std::this_thread::sleep_for(200ms);
        shown = windowTree().size() > before.size();
    }
    EXPECT_TRUE(shown) << run.errorText();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(run.running()) << run.errorText();
    run.kill();
    std::string log;
    std::ifstream in(FDir.file("embedded-home/kivapx-debug.log"));
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Using resource OEM"), std::string::npos) << log << run.errorText();
    // Nothing was put beside the program.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(ProgramBlackBox, WithoutADisplayItEndsWithOneAndSaysWhy)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> display;
        const char* reason;
    };
    const Case cases[] = {
        {"no display variable", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"}, "DISPLAY and WAYLAND_DISPLAY are unset"},
        {"empty display variables", {"DISPLAY=", "WAYLAND_DISPLAY="}, "DISPLAY and WAYLAND_DISPLAY are unset"},
        {"a display without a server", {"-u", "WAYLAND_DISPLAY", "DISPLAY=:4093"}, "cannot open the display :4093"},
    };
    std::filesystem::create_directories(FDir.file("start"));
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<std::string> environment = test.display;
        for (const std::string& setting : freshEnvironment("nodisplay"))
            environment.push_back(setting);
        ProgramRun run(programPath(), FDir.file("start"), environment);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waitForEnd(30s)) << run.errorText();
        EXPECT_EQ(run.exitCode(), 1u) << run.errorText();
        EXPECT_NE(run.errorText().find(test.reason), std::string::npos) << run.errorText();
    }
}

} // namespace

// Another copy stopped in a terminal while it holds the settings lock: the
// start waits for it only so long, then shows its window and tells the user
// in a message there, and says once on standard error which lock it could
// not have.
TEST_F(ProgramBlackBox, AStartKeptFromItsSettingsByAStoppedCopyShowsWhyInItsWindow)
{
    std::map<std::string, std::string> texts = MainTest::mainWindowTexts();
    texts["Message.SettingsLockedTitle"] = "Settings not read by the program";
    texts["Message.SettingsLocked"] = "$(Reason)";
    const std::string program = installedCopy(MainTest::mainWindowOEM("LockedSettings"), texts);
    std::filesystem::create_directories(FDir.file("start"));
    std::filesystem::create_directories(FDir.file("locked-registry"));
    const std::string lockFile = FDir.file("locked-registry/HKEY_CURRENT_USER.xml.lock");
    TestSupport::StoppedLockHolder holder(lockFile);
    ASSERT_TRUE(holder.holding());

    ProgramRun run(program, FDir.file("start"), freshEnvironment("locked"));
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(waitForWindow("KIVAPX test window", 40s)) << run.errorText();
    EXPECT_TRUE(waitForWindow("Settings not read by the program", 20s)) << windowTree() << run.errorText();
    EXPECT_TRUE(run.running()) << run.errorText();
    run.kill();
    EXPECT_EQ(occurrences(run.errorText(), "cannot lock " + lockFile), 1u) << run.errorText();
}
