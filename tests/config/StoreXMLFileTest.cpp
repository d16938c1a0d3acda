/*
 * Saves and loads ConfigNode trees as XML files in temporary folders and compares the exact text,
 * the loaded values and the files left behind. Two rules run through the tests: a document that is
 * not fully understood loads as null, and a save that is refused leaves the file on disk as it
 * was. A file that is readable but damaged is moved to a numbered name before it is replaced,
 * while one that cannot be read stays in place. Some tests change process-wide state such as HOME,
 * the locale or the log level and have to put it back.
 */
#include "config/StoreWindowsRegistry.h"
#include "config/StoreXMLFile.h"

#include "core/FileContent.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ConfigTrees.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Configuration;
using TestSupport::ScopedEnvironment;
using TestSupport::TempDir;

namespace
{

std::string content(const std::string& path)
{
    std::string text;
    Files::readFileContent(path, text);
    return text;
}

// Binary mode keeps the bytes as given, including broken UTF-8 and line ends. A failing ASSERT
// leaves this helper, not the calling test.
void writeFile(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// Writes to the same settings.xml each time, so a test can run many documents through one folder,
// each replacing the last. Returns null when the load fails.
std::unique_ptr<ConfigNode> loadText(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.file("settings.xml");
    writeFile(path, text);
    StoreXMLFile store(path);
    return std::unique_ptr<ConfigNode>(store.load());
}

// The exact text save has to produce: four spaces for each level, and groups ahead of values. The
// test sets Language before Windows/X, yet Windows is written first.
const char* const exampleDocument = "<Config Type=\"Group\">\n"
                                    "    <Windows Type=\"Group\">\n"
                                    "        <X Type=\"Integer\" Value=\"10\" />\n"
                                    "    </Windows>\n"
                                    "    <Language Type=\"String\" Value=\"de\" />\n"
                                    "</Config>\n";

std::string documentsDir()
{
    return KIV_CONFIG_DOCUMENTS;
}

// 0 when saving a small tree to the file named worked, 1 when it failed.
const TestSupport::ChildRole xmlSaver("xml-save", [](const std::vector<std::string>& args) {
    // Runs in a child process, so that the save can be tried as another user. The exit code is the
    // one way the result gets back to the test.
    ConfigNode root;
    root.getOrCreateValue("Language")->setString("en");
    return StoreXMLFile(args.at(0)).save(&root) ? 0 : 1;
});

} // namespace

TEST(StoreXMLFile, WritesTheExampleDocument)
{
    TempDir dir;
    ConfigNode root;
    root.getOrCreateValue("Language")->setString("de");
    root.getOrCreateValue("Windows/X")->setInt(10);
    root.getOrCreateValue("Windows/Unset"); // never set: not written
    // Neither "sub" nor "folder" exists yet; save has to create both.
    StoreXMLFile store(dir.file("sub/folder/settings.xml"));
    ASSERT_TRUE(store.save(&root));
    EXPECT_EQ(content(dir.file("sub/folder/settings.xml")), exampleDocument);

    std::unique_ptr<ConfigNode> loaded(store.load());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->findValue("Windows/X")->getInt(), 10);
    EXPECT_EQ(loaded->findValue("Language")->getString(), "de");
    // Windows is the one child, since Language is a value and the unset entry was not written.
    EXPECT_EQ(loaded->children().size(), 1u);
}

TEST(StoreXMLFile, ReadsTheCheckedInDocuments)
{
    TempDir dir;
    // The text is copied into the temporary folder and loaded from there, so the store does not
    // work on the checked-in documents themselves.
    std::unique_ptr<ConfigNode> example = loadText(dir, content(documentsDir() + "/example.xml"));
    ASSERT_TRUE(example);
    std::unique_ptr<ConfigNode> settings = loadText(dir, content(documentsDir() + "/settings.xml"));
    ASSERT_TRUE(settings); // the document element's name is not looked at
    EXPECT_EQ(settings->findValue("Windows/KIVMain/Top")->getInt(), 42);
    EXPECT_EQ(settings->findValue("Windows/KIVMain/Width")->getInt(), INT32_MAX);
    EXPECT_EQ(settings->findValue("Language")->getString(), "caf\xC3\xA9 & <tea> \"x\"");
    EXPECT_EQ(settings->findValue("Ratio")->getFloat(), 2.75f);
    // An infinite float is a valid value and does not fail the load.
    EXPECT_EQ(settings->findValue("Huge")->getFloat(), HUGE_VALF);
    EXPECT_EQ(settings->findValue("DebugLogFile")->getString(), "~/kiv\nlog.txt");
    // A group without content still becomes a node, so hasNode can tell it from a group that is
    // absent.
    EXPECT_TRUE(settings->hasNode("Empty"));
}

TEST(StoreXMLFile, LoadFailures)
{
    // Each of the 2,000 groups is closed properly, so the document is well-formed and the depth
    // alone must make it fail.
    std::string deep = "<Config Type=\"Group\">";
    for (int i = 0; i < 2000; ++i)
        deep += "<G Type=\"Group\">";
    for (int i = 0; i < 2000; ++i)
        deep += "</G>";
    deep += "</Config>";
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"no Type", "<Config><A Value=\"1\" /></Config>"},
        {"unknown Type", "<Config><A Type=\"Number\" Value=\"1\" /></Config>"},
        {"lower-case Type", "<Config><A Type=\"integer\" Value=\"1\" /></Config>"},
        {"Integer without Value", "<Config><A Type=\"Integer\" /></Config>"},
        {"String without Value", "<Config><A Type=\"String\" /></Config>"},
        {"Float without Value", "<Config><A Type=\"Float\" /></Config>"},
        {"a failure inside a group", "<Config><G Type=\"Group\"><A /></G></Config>"},
        {"no element at all", "<?xml version=\"1.0\" ?><!-- only a comment -->"},
        {"not well-formed", "<Config><A Type=\"String\" Value=\"x\"></Config>"},
        {"nested 2,000 levels", deep},
        {"empty file", ""},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        TestSupport::ScopedLogCapture log;
        EXPECT_EQ(loadText(dir, c.text), nullptr) << c.what;
        // Exactly one error for each case: a failure deep inside groups must not be reported again
        // by each level it passes through on the way out.
        EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                                [](const auto& line) { return line.level == Log::levError; }),
                  1)
            << c.what;
    }
    // The document element is exempt from the Type check that its descendants undergo, so an
    // unknown Type there still gives a tree.
    EXPECT_NE(loadText(dir, "<Anything Type=\"Whatever\" />"), nullptr);
    StoreXMLFile missing(dir.file("missing.xml"));
    EXPECT_EQ(missing.load(), nullptr);
    // A store without a file name can neither load nor save, and says so by its result.
    StoreXMLFile unnamed("");
    EXPECT_EQ(unnamed.load(), nullptr);
    EXPECT_FALSE(unnamed.save(nullptr));
}

TEST(StoreXMLFile, NamesThatNestTooDeeplyAreRefused)
{
    // One part and 9,999 more, so setInt on this name builds a chain of 10,000 levels.
    std::string name = "a";
    for (int i = 1; i < 10000; ++i)
        name += "/a";
    TempDir dir;
    TestSupport::ScopedLogCapture log;
    EXPECT_EQ(loadText(dir, "<Config><Group Type=\"Group\"><x Type=\"Integer\" Value=\"1\" /></Group></Config>")
                  ->findValue("Group/x")->getInt(),
              1);
    // An element name cannot hold "/", but a tree built by the program can:
    // save refuses what the next load could not read.
    ConfigNode root;
    root.getOrCreateValue(name)->setInt(1);
    StoreXMLFile store(dir.file("deep.xml"));
    EXPECT_FALSE(store.save(&root));
    // The refusal comes before a file is created, not after a partial write.
    EXPECT_FALSE(std::filesystem::exists(dir.file("deep.xml")));
}

TEST(StoreXMLFile, NamesThatAreNoXMLNamesAreRefusedWithTheFileUnchanged)
{
    TempDir dir;
    const std::string path = dir.file("settings.xml");
    writeFile(path, exampleDocument);
    // A blank, a leading digit, an empty name, a markup character, and a byte that is not UTF-8
    // inside a group. Each stands beside the valid "Fine", which must not be written on its own
    // either.
    for (const char* name : {"with blank", "1leading", "", "a<b", "Windows/\xFF"})
    {
        ConfigNode root;
        root.getOrCreateValue("Fine")->setInt(1);
        root.getOrCreateValue(name)->setInt(2);
        StoreXMLFile store(path);
        TestSupport::ScopedLogCapture log;
        EXPECT_FALSE(store.save(&root)) << name;
        EXPECT_TRUE(log.contains("nothing written")) << name;
        EXPECT_EQ(content(path), exampleDocument) << name;
    }
    // The name is valid here and the text is not: bytes that are not UTF-8 are refused in values
    // too, as the file could not be read back.
    ConfigNode badText;
    badText.getOrCreateValue("T")->setString("not \xFF utf-8");
    EXPECT_FALSE(StoreXMLFile(path).save(&badText));
    EXPECT_EQ(content(path), exampleDocument);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "settings.xml");
}

TEST(StoreXMLFile, DamagedFilesAreKeptAside)
{
    TempDir dir;
    const std::string path = dir.file("settings.xml");
    ConfigNode root;
    root.getOrCreateValue("Language")->setString("de");

    // Cut off inside a tag, so it cannot be loaded. The save still succeeds, but first moves this
    // text to ".damaged.1" and names that path in the log.
    writeFile(path, "<Config><broken");
    {
        TestSupport::ScopedLogCapture log;
        EXPECT_TRUE(StoreXMLFile(path).save(&root));
        EXPECT_TRUE(log.contains(path + ".damaged.1"));
    }
    EXPECT_EQ(content(path + ".damaged.1"), "<Config><broken");

    // create replaces any file, so it keeps the one there aside first.
    const std::string saved = content(path);
    {
        TestSupport::ScopedLogCapture log;
        EXPECT_TRUE(StoreXMLFile(path).create());
        EXPECT_TRUE(log.contains(path + ".damaged.2"));
    }
    EXPECT_EQ(content(path + ".damaged.2"), saved);
    EXPECT_EQ(content(path), "<Config Type=\"Group\" />\n");
    std::unique_ptr<ConfigNode> empty(StoreXMLFile(path).load());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->children().empty() && empty->values().empty());

    // A file that loads is simply replaced.
    EXPECT_TRUE(StoreXMLFile(path).save(&root));
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged.3"));
    EXPECT_FALSE(StoreXMLFile(path).save(nullptr));
}

// A leading "~" becomes HOME and a slash, so "~/settings.xml" gives "/home/someone" + "/" +
// "/settings.xml" with two slashes, which POSIX reads as one. A tilde further inside the path
// stays.
TEST(StoreXMLFile, TheHomeFolderReplacesTheTilde)
{
    {
        ScopedEnvironment home("HOME", "/home/someone");
        EXPECT_EQ(StoreXMLFile("~/settings.xml").fileName(), "/home/someone//settings.xml");
        EXPECT_EQ(StoreXMLFile("~").fileName(), "/home/someone/");
        EXPECT_EQ(StoreXMLFile("/abs/~/x.xml").fileName(), "/abs/~/x.xml");
    }
    // With HOME unset the name is kept as written. The block above has ended by now, so its own
    // HOME value is already undone.
    ScopedEnvironment noHome("HOME", std::nullopt);
    EXPECT_EQ(StoreXMLFile("~/settings.xml").fileName(), "~/settings.xml");

    TestSupport::ScopedLogCapture log;
    const Log::Level saved = Log::globalMinimumLevel;
    // The level is lowered just around the constructor, whose single trace line is wanted. It is
    // restored before the checks, because a failing ASSERT would return and leave the global
    // changed for later tests.
    Log::globalMinimumLevel = Log::levTrace;
    StoreXMLFile store("x.xml");
    Log::globalMinimumLevel = saved;
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, Log::levTrace);
    EXPECT_EQ(log.lines()[0].function, "Configuration::StoreXMLFile::StoreXMLFile");
    EXPECT_EQ(log.lines()[0].message, "");
    EXPECT_NE(log.lines()[0].object.find("FileName=x.xml"), std::string::npos) << log.lines()[0].object;
}

TEST(StoreXMLFile, CharacterReferencesReadAsUtf8)
{
    TempDir dir;
    // Reference 233 is U+00E9, which takes the two bytes C3 A9 in UTF-8.
    std::unique_ptr<ConfigNode> tree = loadText(dir, "<Config><L Type=\"String\" Value=\"caf&#233;\" /></Config>");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->findValue("L")->getString(), "caf\xC3\xA9");
    // A text that looks like a reference is written so that it reads back as itself.
    ConfigNode root;
    // If save wrote the "&" as it is, "&#x41;" would come back as "A". The tab needs care as well,
    // since XML turns a raw tab in an attribute into a blank.
    root.getOrCreateValue("T")->setString("&#x41; & <b> \"q\" 'a'\ttab");
    const std::string path = dir.file("refs.xml");
    ASSERT_TRUE(StoreXMLFile(path).save(&root));
    std::unique_ptr<ConfigNode> loaded(StoreXMLFile(path).load());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(TestSupport::sameTree(root, *loaded));
}

TEST(StoreXMLFile, FloatsUnderADecimalCommaLocale)
{
    TempDir locales;
    const std::string command = "localedef -i de_DE -f UTF-8 " + locales.file("de_DE.UTF-8") + " 2>/dev/null";
    // localedef can return an error code for mere warnings and still write the locale, so the test
    // is skipped just when the result is absent too.
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(locales.file("de_DE.UTF-8")))
        GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 (the locales package holds its sources)";
    // Must be set before setlocale, which looks for the new locale in this folder.
    ScopedEnvironment locpath("LOCPATH", locales.path());
    // Copied into a string, because a later setlocale call may overwrite the text the pointer
    // refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 2.75);
    EXPECT_STREQ(printed, "2,75"); // the locale is really in force
    // atof stops at the dot under this locale and gives 2.0. A load relying on it would lose the
    // fraction in the same way.
    EXPECT_EQ(std::atof("2.75"), 2.0);

    TempDir dir;
    std::unique_ptr<ConfigNode> tree = loadText(dir, "<Config><F Type=\"Float\" Value=\"2.75\" /></Config>");
    ConfigNode root;
    root.getOrCreateValue("F")->setFloat(-0.125f);
    // Load and save both run under the comma locale, but their results are checked after it is
    // reset, so a failing ASSERT cannot leave the process in it.
    const bool saved = StoreXMLFile(dir.file("out.xml")).save(&root);
    std::setlocale(LC_ALL, before.c_str());

    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->findValue("F")->getFloat(), 2.75f);
    ASSERT_TRUE(saved);
    // The file has a dot whatever the locale, so settings can move between users. -0.125 is exact
    // in binary, which keeps rounding out of the comparison.
    EXPECT_EQ(content(dir.file("out.xml")), "<Config Type=\"Group\">\n    <F Type=\"Float\" Value=\"-0.125\" />\n</Config>\n");
}

TEST(StoreXMLFile, TheFactoryMakesEachKind)
{
    TempDir dir;
    std::unique_ptr<Store> registry(createStore(storeWindowsRegistry, "HKCU\\Software\\A\\B"));
    std::unique_ptr<Store> xml(createStore(storeXMLFile, dir.file("x.xml")));
    EXPECT_NE(dynamic_cast<StoreWindowsRegistry*>(registry.get()), nullptr);
    EXPECT_NE(dynamic_cast<StoreXMLFile*>(xml.get()), nullptr);
    // A kind that is neither of the two, above or below them, gives null and not some default
    // store.
    EXPECT_EQ(createStore(2, "x"), nullptr);
    EXPECT_EQ(createStore(-1, "x"), nullptr);
}

TEST(StoreXMLFile, AFileThatCannotBeReadIsLeftAlone)
{
    // File permissions do not bind root, so the save has to run as another user; where that cannot
    // be done the test is skipped.
    if (const auto reason = TestSupport::cannotRunAsUser(65534))
        GTEST_SKIP() << *reason;
    TempDir dir;
    // The folder is open to everyone, so the other user could rename or replace the file. The save
    // must refuse because the file is unreadable, not because the folder stops it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.file("settings.xml");
    writeFile(path, exampleDocument);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    TestSupport::ChildOptions options;
    options.asUser = 65534;
    options.args = {path};
    // 1 is the role's code for a failed save. Not being able to read a file says nothing about its
    // content, so it is neither replaced nor moved aside as damaged.
    EXPECT_EQ(TestSupport::runChild("xml-save", options), 1);
    EXPECT_EQ(content(path), exampleDocument);
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged.1"));
}
