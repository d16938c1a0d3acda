/*
 * Runs TranslationManager against real folders: startup() reads language files and an optional
 * functions.lua, and saveTranslations() writes the files back. A table of folder contents fixes
 * the result, the loaded ids, the exact log lines and the load notification for each kind of
 * folder. The script tests then look at what texts with embedded Lua give with a good, absent or
 * broken script. The last group saves a loaded set, loads it again and compares both the data and
 * the bytes. The tests work in temporary folders, and log capture has to be in place before the
 * call whose messages are compared.
 */
#include "LanguageFiles.h"
#include "TranslationFixture.h"

#include "core/TextConversion.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/TestPaths.h"

#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

using TestSupport::ScopedLogCapture;
using namespace TranslationTest;

// What a folder entry is, for the table below: a file with the text, or one
// of the special kinds.
const std::string folderEntry = "<folder>";
const std::string fifoEntry = "<fifo>";

// The directory has to exist already unless the map is empty, as it is for the missing-folder
// cases. ASSERT_EQ needs a function returning void and leaves only this helper, so a failure here
// is recorded but the calling test goes on.
void makeEntries(const std::string& directory, const std::map<std::string, std::string>& entries)
{
    for (const auto& [name, content] : entries)
    {
        const std::string path = directory + "/" + name;
        if (content == folderEntry)
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
        else if (content == fifoEntry)
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
        else
            writeText(path, content);
    }
}

std::vector<std::string> messages(const ScopedLogCapture& capture)
{
    std::vector<std::string> result;
    for (const auto& line : capture.lines())
        result.push_back(line.message);
    return result;
}

std::set<std::string> loadedIDs(const Translation::TranslationManager& manager)
{
    std::set<std::string> ids;
    manager.getTranslationIDs(ids);
    return ids;
}

// One folder and what startup() makes of it. The ids are those left in the manager afterwards, and
// the lines are the complete log in order, so an extra message fails a case as much as a missing
// one.
struct StartupCase
{
    const char* name;
    std::map<std::string, std::string> entries; // empty map with `missing`: no folder at all
    bool missing;
    bool createDefault;
    bool result;
    std::set<std::string> ids;
    std::vector<std::string> lines; // "{folder}" stands for the case's folder
};

// Works on its own copy of the lines and fills in the first "{folder}" of each; 8 is the length of
// that marker. The real path is known only once the temporary folder exists, which is why the
// table cannot hold it.
std::vector<std::string> inFolder(std::vector<std::string> lines, const std::string& folder)
{
    for (std::string& line : lines)
        if (const size_t at = line.find("{folder}"); at != std::string::npos)
            line.replace(at, 8, folder);
    return lines;
}

TEST(TranslationStartup, DirectoriesLoadOrFailAsTheirFilesSay)
{
    const std::string de = languageFile("de", "", "<String ID='hello' Value='Hallo'/>");
    const std::string en = languageFile("en", "", "<String ID='hello' Value='Hello'/>");
    // Two kinds of trouble are kept apart. A file that cannot be opened or whose header cannot be
    // read is skipped and the start goes on. A contradicting id, a string without an ID or a
    // duplicate id ends the start, and even the good a.lng read before it is gone. The expected id
    // comes from the file name in lower case with each underscore as a slash: "zh_hans_cn" gives
    // "zh/hans/cn", which a declared country "hans_cn" cannot match. createDefault helps only
    // where no language file is found, not after a failure.
    const StartupCase cases[] = {
        {"missing folder", {}, true, false, false, {}, {}},
        {"missing folder with default", {}, true, true, true, {"en"}, {}},
        {"no language files", {{"readme.txt", "x"}, {"de.lng.bak", de}}, false, false, false, {}, {}},
        {"no language files with default", {{"readme.txt", "x"}}, false, true, true, {"en"}, {}},
        {"names ignore case", {{"DE_AT.LNG", languageFile("De", "AT")}}, false, false, true, {"de/at"}, {}},
        {"declared country contradicts the name",
         {{"a.lng", languageFile("a", "")}, {"de.lng", languageFile("de", "at")}},
         false,
         true,
         false,
         {},
         {"File de.lng contains language ID de/at - expected de"}},
        {"two underscores",
         {{"zh_hans_cn.lng", languageFile("zh", "hans_cn")}},
         false,
         false,
         false,
         {},
         {"File zh_hans_cn.lng contains language ID zh/hans_cn - expected zh/hans/cn"}},
        {"unreadable files are skipped",
         {{"broken.lng", "<Translation"},
          {"de.lng", de},
          {"noattr.lng", "<Translation ISOLanguageID='noattr'><Strings/></Translation>"}},
         false,
         false,
         true,
         {"de"},
         {"Could not load XML from broken.lng: Failed to read Element name at row 1, column 2",
          "Translation node without ISOCountryID attribute",
          "Could not read translation info from noattr.lng"}},
        {"strings that do not load end the start",
         {{"a.lng", languageFile("a", "")}, {"de.lng", languageFile("de", "", "<String Value='x'/>")}},
         false,
         false,
         false,
         {},
         {"String without ID in translation de", "Could not load translation from de.lng"}},
        {"duplicate id", {{"DE.LNG", de}, {"de.lng", de}}, false, false, false, {}, {"Duplicate translation ID de"}},
        {"a folder named like a language file is refused aloud",
         {{"x.lng", folderEntry}, {"de.lng", de}},
         false,
         false,
         true,
         {"de"},
         {"{folder}/x.lng is a folder, not a regular file", "Could not open x.lng"}},
        {"a FIFO is not opened", {{"de.lng", fifoEntry}, {"en.lng", en}}, false, false, true, {"en"},
         {"{folder}/de.lng is a FIFO, not a regular file", "Could not open de.lng"}},
        {"a name with a final line break is no language file", {{"de.lng\n", de}, {"de.lng", de}}, false, false, true,
         {"de"}, {}},
    };
    for (const StartupCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        // The path below the temporary folder is never created for a missing case.
        const std::string folder = c.missing ? dir.file("missing") : dir.path();
        makeEntries(folder, c.entries);

        CountingHandler handler;
        Translation::TranslationManager manager(&handler);
        // No case expects "earlier" among its ids: startup() drops what was loaded before, also
        // when it fails.
        addLanguage(manager, "earlier");
        ScopedLogCapture capture;
        EXPECT_EQ(manager.startup(folder, c.createDefault), c.result);
        EXPECT_EQ(loadedIDs(manager), c.ids);
        // Order counts: files are handled sorted by name, so the complaint about broken.lng comes
        // before those about noattr.lng.
        EXPECT_EQ(messages(capture), inFolder(c.lines, folder));
        // The handler hears of a load once on success, including the built-in default, and not at
        // all on failure.
        EXPECT_EQ(handler.FLoaded, c.result ? 1 : 0);
    }
}

TEST(TranslationStartup, TheBuiltInEnglishTranslationHasNoStrings)
{
    TestSupport::TempDir dir;
    Translation::TranslationManager manager(nullptr);
    // Goes through the overload for wide strings. The folder is absent, so the flag makes the
    // manager supply English itself.
    ASSERT_TRUE(manager.startup(std::wstring(L"/nonexistent/kivapx-lng"), true));
    const Translation::Translation* english = manager.getTranslation("en");
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->FTranslationInfo.ISOLanguageID, "en");
    EXPECT_EQ(english->FTranslationInfo.EnglishLanguageName, "English");
    EXPECT_EQ(english->FTranslationInfo.LocalLanguageName, "English");
    EXPECT_EQ(english->FTranslationInfo.WindowsLocaleID, 0);
    EXPECT_TRUE(english->FStrings.empty());
    ASSERT_TRUE(manager.setLanguage("en"));
    // A selected translation that lacks the string answers with the id in a marker, such as
    // "[UDS:hello]"; the empty id gives "[UDS:]".
    for (const std::string id : {"hello", "Menu/File", ""})
        EXPECT_EQ(manager.translate(id, nullptr), "[UDS:" + id + "]");
}

TEST(TranslationStartup, AFolderNameThatIsNotUtf8StillLoads)
{
    TestSupport::TempDir dir;
    // The byte 0xFF cannot occur in UTF-8, so a path that was converted to wide text and back
    // could miss this folder. The escape ends before "n", which is no hex digit.
    const std::string folder = dir.file("l\xFFng");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeText(folder + "/de.lng", languageFile("de", ""));
    Translation::TranslationManager manager(nullptr);
    EXPECT_TRUE(manager.startup(folder, false));
    EXPECT_EQ(loadedIDs(manager), std::set<std::string>{"de"});
}

// Gives each test a folder with one German file whose texts hold Lua code. A test adds
// functions.lua, or leaves it out, before it calls texts(), because the script is read during
// startup().
class StartupScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Inside the attribute the Lua quotes are written as &quot; and reach Lua as plain quotes.
        // The string "kind" reports whether expand exists without calling it, so it also works
        // when shout is undefined.
        writeText(FDir.file("de.lng"),
                  languageFile("de", "",
                               "<String ID='hello' Value='Hallo'/>"
                               "<String ID='loud' Value='${return shout(expand(&quot;hello&quot;))}'/>"
                               "<String ID='kind' Value='${return type(expand)}'/>"));
    }

    // Starts from the folder and gives the texts of loud and kind.
    std::vector<std::string> texts()
    {
        EXPECT_TRUE(FManager.startup(FDir.path(), false));
        EXPECT_TRUE(FManager.setLanguage("de"));
        return {FManager.translate("loud", nullptr), FManager.translate("kind", nullptr)};
    }

    TestSupport::TempDir FDir;
    Translation::TranslationManager FManager{nullptr};
};

TEST_F(StartupScriptTest, TextsCallTheScriptsFunctionsAndExpand)
{
    // Traced for "loud": expand("hello") gives "Hallo", shout makes it upper case and adds the
    // mark, hence "HALLO!".
    writeText(FDir.file("functions.lua"), "function shout(text) return string.upper(text) .. '!' end\n");
    const std::vector<std::string> result = texts();
    EXPECT_EQ(result[0], "HALLO!");
    EXPECT_EQ(result[1], "function");
}

TEST_F(StartupScriptTest, WithoutTheScriptThereIsNoExpand)
{
    ScopedLogCapture capture;
    // Only "kind" is compared, since "loud" calls shout, which nothing defines here. A nil type
    // means that expand is registered only when there is a script.
    EXPECT_EQ(texts()[1], "nil");
}

TEST_F(StartupScriptTest, AScriptThatIsNoRegularFileCountsAsAbsent)
{
    // Opening a FIFO for reading normally waits for a writer, so a start that opened this one
    // would hang instead of failing.
    ASSERT_EQ(::mkfifo(FDir.file("functions.lua").c_str(), 0644), 0);
    ScopedLogCapture capture;
    EXPECT_EQ(texts()[1], "nil");
}

// A script that does not compile or stops while it runs is told, once, with
// its path, the line Lua names and Lua's words; the texts still get expand.
TEST_F(StartupScriptTest, BrokenScriptsAreToldWithTheirLineAndTheStartGoesOn)
{
    struct Case
    {
        const char* script;
        const char* told; // after the folder
    };
    // The first two do not compile: the capital in "Local" makes it an ordinary name, after which
    // Lua wants "=". The third compiles and raises an error on its second line. The last would run
    // forever and is ended by the instruction budget.
    const Case cases[] = {
        {"function shout(", "/functions.lua:1: <name> or '...' expected near '<eof>'"},
        {"local x = 1\nLocal y = 2\n", "/functions.lua:2: '=' expected near 'y'"},
        {"local x = 1\nerror('stopped here')\n", "/functions.lua:2: stopped here"},
        {"while true do end", "/functions.lua:1: instruction budget spent"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        // Manager and folder are shared by the rounds, so each script overwrites the last one and
        // startup() runs again.
        writeText(FDir.file("functions.lua"), c.script);
        ScopedLogCapture capture;
        EXPECT_EQ(texts()[1], "function");
        EXPECT_FALSE(capture.lines().empty());
        // Still exactly one entry in later rounds, so each start begins a new list.
        ASSERT_EQ(FManager.refusedFiles().size(), 1u);
        // The id is empty because the refused file is a script and belongs to no language.
        EXPECT_EQ(FManager.refusedFiles()[0].id, "");
        EXPECT_EQ(FManager.refusedFiles()[0].reason, FDir.path() + c.told);
    }
}

// Loads `from`, saves into `to` and gives the named file's text there.
class SaveTranslationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The strings are given as b, then a, to show sorting on saving. The values need escaping
        // in an attribute, and "$(x)" has to be stored as written and not expanded.
        writeText(FSource.file("de.lng"),
                  languageFile("de", "", "<String ID='b' Value='B &amp; &lt;b&gt; &quot;q&quot;'/><String ID='a' Value='A $(x)'/>"));
        // The character references stand for an accented letter and a line break. The break is the
        // harder one: an XML parser turns a literal line break in an attribute into a space, so it
        // survives a round trip only when written as a reference. The country "BR" becomes part of
        // the id in lower case, "pt/br".
        writeText(FSource.file("pt_br.lng"),
                  "<?xml version='1.0'?><Translation " + rootAttributes("pt", "BR", "0x416") +
                      "><Strings><String ID='z' Value='caf&#233;&#10;line'/></Strings></Translation>");
        ASSERT_TRUE(FManager.startup(FSource.path(), false));
    }

    TestSupport::TempDir FSource;
    Translation::TranslationManager FManager{nullptr};
};

TEST_F(SaveTranslationsTest, SavedFilesLoadBackUnchangedAndSaveIdentically)
{
    TestSupport::TempDir first;
    TestSupport::TempDir second;
    ASSERT_TRUE(FManager.saveTranslations(Utils::toWide(first.path())));

    Translation::TranslationManager reloaded(nullptr);
    ASSERT_TRUE(reloaded.startup(first.path(), false));
    // Must hold before the loop, which dereferences getTranslation() for both ids without a check.
    ASSERT_EQ(loadedIDs(reloaded), loadedIDs(FManager));
    for (const std::string id : {"de", "pt/br"})
    {
        SCOPED_TRACE(id);
        const Translation::Translation& before = *FManager.getTranslation(id);
        const Translation::Translation& after = *reloaded.getTranslation(id);
        const Translation::TranslationInfo& a = before.FTranslationInfo;
        const Translation::TranslationInfo& b = after.FTranslationInfo;
        EXPECT_EQ(std::tie(a.ID, a.ISOLanguageID, a.ISOCountryID, a.EnglishLanguageName, a.EnglishCountryName,
                           a.LocalLanguageName, a.LocalCountryName, a.ParentID, a.WindowsLocaleID),
                  std::tie(b.ID, b.ISOLanguageID, b.ISOCountryID, b.EnglishLanguageName, b.EnglishCountryName,
                           b.LocalLanguageName, b.LocalCountryName, b.ParentID, b.WindowsLocaleID));
        // Equal sizes together with every old id being found again mean that both hold the same
        // strings, with none added.
        ASSERT_EQ(before.FStrings.size(), after.FStrings.size());
        for (const auto& [stringID, entry] : before.FStrings)
        {
            ASSERT_NE(after.findString(stringID), nullptr) << stringID;
            EXPECT_EQ(after.findString(stringID)->FText, entry->FText);
        }
    }

    // Saving the reloaded set must give the same bytes, so repeated loading and saving does not
    // alter the files.
    ASSERT_TRUE(reloaded.saveTranslations(Utils::toWide(second.path())));
    for (const std::string name : {"de.lng", "pt_br.lng"})
        EXPECT_EQ(readText(second.file(name)), readText(first.file(name))) << name;
}

TEST_F(SaveTranslationsTest, TheFileCarriesDeclarationIndentationAndExplicitValues)
{
    TestSupport::TempDir out;
    ASSERT_TRUE(FManager.saveTranslations(Utils::toWide(out.path())));
    const std::string pt = readText(out.file("pt_br.lng"));
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(pt.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<Translation ", 0), 0u) << pt;
    EXPECT_NE(pt.find(" WindowsLocaleID=\"0x416\" ParentID=\"pt\">\n    <Strings>\n        <String ID=\"z\" Value=\""),
              std::string::npos)
        << pt;
    // The leading space matters: without it the search would also hit the end of ParentID="pt",
    // which is meant to be there.
    EXPECT_EQ(pt.find(" ID=\"pt"), std::string::npos) << "the id itself is never written";

    const std::string de = readText(out.file("de.lng"));
    // The closing bracket right after the number shows that a language without a country ends its
    // attributes here, with no empty ParentID.
    EXPECT_NE(de.find("WindowsLocaleID=\"0x407\">"), std::string::npos) << de;
    EXPECT_EQ(de.find("ParentID"), std::string::npos) << de;
    // Strings are written in order of their ids, not in the order of the source file.
    EXPECT_LT(de.find("<String ID=\"a\" Value="), de.find("<String ID=\"b\" Value=")) << de;
}

TEST_F(SaveTranslationsTest, StaleFilesAndCaseTwinsAreDeleted)
{
    TestSupport::TempDir out;
    // Saving leaves exactly the loaded set as language files: "fr.lng" has no translation behind
    // it, and the two names in other case would be read as second files for "de" and "pt/br" and
    // end the next start with a duplicate. The text file and the folder named "old.lng" are left
    // alone.
    makeEntries(out.path(), {{"fr.lng", languageFile("fr", "")},
                             {"DE.LNG", languageFile("de", "")},
                             {"PT_BR.lng", languageFile("pt", "br")},
                             {"readme.txt", "keep"},
                             {"old.lng", folderEntry}});
    ASSERT_TRUE(FManager.saveTranslations(Utils::toWide(out.path())));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"de.lng", "pt_br.lng", "readme.txt", "old.lng"}));

    Translation::TranslationManager reloaded(nullptr);
    // The remaining folder "old.lng" is refused with a message at this start but does not make it
    // fail.
    ScopedLogCapture capture;
    EXPECT_TRUE(reloaded.startup(out.path(), false));
    EXPECT_EQ(loadedIDs(reloaded), (std::set<std::string>{"de", "pt/br"}));
}

TEST_F(SaveTranslationsTest, NothingLoadedWritesNothing)
{
    TestSupport::TempDir out;
    Translation::TranslationManager empty(nullptr);
    // With nothing loaded the call reports failure and does not write an empty set.
    EXPECT_FALSE(empty.saveTranslations(Utils::toWide(out.path())));
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

} // namespace
