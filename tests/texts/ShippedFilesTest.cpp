/*
 * Checks the language folder and help page that the build made, and the copy that an install
 * writes. The tests look at en.lng in two ways: as a raw XML file, for its form, attributes and
 * ids, and through a started translation manager, for the texts the program would show. The
 * required ids come from requiredIDs, with the line count read from the OEM data. The About links
 * are followed from the translated URL to a file on disk, in the build tree and again under an
 * install prefix that needs escaping.
 */
#include "core/File.h"
#include "core/FileContent.h"
#include "core/FileSystem.h"
#include "oem/OEMRoot.h"
#include "platform/XML.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestPaths.h"
#include "tests/texts/RequiredIDs.h"
#include "core/LogLevel.h"
#include "tests/texts/ShippedTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace TextsTest
{
namespace
{

// LineCount of the built default OEM data; its documented value while the
// build makes no KIV.OEM.
int shippedLineCount()
{
    Files::File file(shareDir() + "/KIV.OEM");
    OEMRoot oem;
    // The conditions run in this order because each needs the one before it: an open file, loaded
    // data, then the key. If one fails, the count is 3.
    if (!file.open(false, false) || !loadOEMBlob(oem, file) || !oem.root()->hasValue("UI/Config/DeviceList/LineCount"))
        return 3;
    return oem.root()->value("UI/Config/DeviceList/LineCount")->getInt32();
}

std::string decodedFileURL(const std::string& url)
{
    std::string path;
    for (size_t at = std::string("file://").size(); at < url.size(); ++at)
    {
        // A "%" with fewer than two characters after it is copied as it stands. Two characters
        // that don't start with a hex digit make std::stoi throw.
        if (url[at] == '%' && at + 2 < url.size())
        {
            path += static_cast<char>(std::stoi(url.substr(at + 1, 2), nullptr, 16));
            // With the loop's own step this passes the "%" and both digits.
            at += 2;
        }
        else
            path += url[at];
    }
    return path;
}

TEST(ShippedLanguageFile, IsWellFormedAndLoadsWithoutALogLine)
{
    const TestSupport::ChildOutcome lint = TestSupport::runChild("xmllint", {"--noout", languageDir() + "/en.lng"});
    ASSERT_TRUE(lint.started) << "xmllint is missing (libxml2-utils)";
    EXPECT_EQ(lint.exitCode, 0u) << lint.transcript();

    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    // Lines at levInfo and above count, and the loop goes on after a failure so that one run
    // reports them all.
    for (const auto& line : texts.log().lines())
        if (line.level >= Log::levInfo)
            ADD_FAILURE() << "start-up logged: " << line.function << ": " << line.message;
    std::set<std::string> loaded;
    texts.manager().getTranslationIDs(loaded);
    EXPECT_EQ(loaded, std::set<std::string>{"en"});
    // functions.lua ran and "expand" is registered.
    std::string result;
    // On failure, `result` holds the Lua message, which the expectation then prints.
    EXPECT_TRUE(texts.lua("return label('OperationName', 'RepairWipe')", result)) << result;
    EXPECT_EQ(result, "Wipe");
}

TEST(ShippedLanguageFile, IsUTF8XMLDeclaringEnglishWithItsAttributes)
{
    std::string content;
    ASSERT_TRUE(Files::readFileContent(languageDir() + "/en.lng", content));
    // Searching backwards from position 0 can match only at the start, so a byte order mark or
    // blank before the declaration fails.
    EXPECT_EQ(content.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u);
    XML::Document document;
    ASSERT_EQ(XML::parse(document, content), XML::prOK);
    const XML::Element* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "Translation");
    const std::pair<const char*, const char*> attributes[] = {
        {"ISOLanguageID", "en"},           {"ISOCountryID", ""},         {"EnglishLanguageName", "English"},
        {"EnglishCountryName", ""},        {"LocalLanguageName", "English"}, {"LocalCountryName", ""},
        {"WindowsLocaleID", "0x409"}};
    for (const auto& [name, value] : attributes)
    {
        // A missing attribute gives null, which differs from an empty one: the country attributes
        // must be there and be empty.
        ASSERT_NE(root->Attribute(name), nullptr) << name;
        EXPECT_STREQ(root->Attribute(name), value) << name;
    }
    EXPECT_EQ(root->Attribute("ParentID"), nullptr);
    int sections = 0;
    // Counts the children named "Strings". There must be one, as shippedIDs reads just the first
    // such section.
    for (const XML::Element* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
        sections += std::string(child->Value()) == "Strings";
    EXPECT_EQ(sections, 1);
    EXPECT_EQ(content.find("@KIV_HELP_URL@"), std::string::npos) << "the build fills the placeholder";
}

TEST(ShippedLanguageFile, HoldsEveryIdTheProgramAsksFor)
{
    const int lineCount = shippedLineCount();
    // With a count of 0, requiredIDs would ask for no device lines and their absence would go
    // unnoticed.
    EXPECT_GE(lineCount, 1);
    const std::vector<std::string> shipped = shippedIDs();
    const std::set<std::string> ids(shipped.begin(), shipped.end());
    // The set drops repeated ids, so a size below that of the list means that an id occurs twice.
    EXPECT_EQ(ids.size(), shipped.size()) << "an id twice";
    for (const std::string& id : requiredIDs(lineCount))
        EXPECT_TRUE(ids.count(id)) << id;
    EXPECT_TRUE(ids.count("Result.<Unknown>"));
    EXPECT_EQ(ids.count("ForcedFontName") + ids.count("ForcedFontNameLinux"), 0u) << "no forced face";
}

TEST(ShippedLanguageFile, DocumentHoldsTheReportMarkerOnce)
{
    ShippedTranslation texts;
    Translation::VariableSet document;
    // The date comes from this set; "testhost" and "0.1.0" below come from the global variables
    // that ShippedTranslation sets.
    document.set("CurrentDateAndTime", "2026/12/12 18:00:00");
    const std::string html = texts.text("WindowReport.HTMLDocument", &document);
    const size_t first = html.find("%REPORT%");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(html.find("%REPORT%", first + 1), std::string::npos);
    for (const char* part : {"<!DOCTYPE html>", "<meta charset=\"utf-8\">", "2026/12/12 18:00:00", "testhost", "0.1.0"})
        EXPECT_NE(html.find(part), std::string::npos) << part;
}

TEST(ShippedLanguageFile, TitleAccessHelpFiltersAndAboutLinesReadAsShipped)
{
    ShippedTranslation texts;
    const std::string title = texts.text("WindowMain.Title");
    EXPECT_EQ(title.rfind("KIVAPX", 0), 0u);
    // Accepts printable ASCII. Bytes from 0x80 up fail whether char is signed, being negative
    // then, or unsigned.
    EXPECT_TRUE(std::all_of(title.begin(), title.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) << title;
    Translation::VariableSet unprivileged;
    unprivileged.set("AccessProblem", "apNeedsRights");
    EXPECT_EQ(texts.text("Access.false.false", &unprivileged), "No access: start KIVAPX with root rights (see Help)");
    EXPECT_EQ(texts.text("WindowMain.HelpURL"), "help/index.html");
    // Descriptions and patterns alternate between the "|" signs, and ";" separates the patterns of
    // one entry. A translated text has to keep this order.
    EXPECT_EQ(texts.text("OperationPage.SaveDialogFilter"), "Disk images (*.img)|*.img;*.IMG|All files (*)|*");
    EXPECT_EQ(texts.text("OperationPage.OpenDialogFilter"), "Disk images (*.img)|*.img;*.IMG|All files (*)|*");
    // The blank at the end is part of the text and has to survive reading the XML.
    EXPECT_EQ(texts.text("WindowReport.FileFilterHTML").back(), ' ');
    EXPECT_EQ(texts.text("WindowReport.FileFilterAll").back(), ' ');
    EXPECT_EQ(texts.text("WindowAbout.AboutWeb"), "Help and documentation");
    EXPECT_EQ(texts.text("WindowAbout.AboutEmail"), "Reporting a problem");
    // Put together from LongAppVersion and ApplicationBuildMode as ShippedTranslation sets them,
    // not from the real build.
    EXPECT_EQ(texts.text("WindowAbout.AboutBuild"), "Version 0.1.0 (Debug)");
    EXPECT_EQ(texts.text("WindowAbout.AboutCompany"), "The KIVAPX developers");
    for (const char* id : {"Result.resAccessDenied"})
    {
        const std::string text = texts.text(id);
        for (const char* part : {"root", "\"disk\" group", "sudo -E", "pkexec", "Help", "Start", "write-protected"})
            EXPECT_NE(text.find(part), std::string::npos) << id << " lacks " << part;
    }
    EXPECT_NE(texts.text("Result.resReadOnly").find("write-protected"), std::string::npos);
    EXPECT_NE(texts.text("Result.resNotReady").find("Rescan"), std::string::npos);
}

// A declared id that contradicts the file name fails the whole folder, and
// the program falls back to the empty built-in English.
TEST(ShippedLanguageFile, AMisnamedCopyFailsTheWholeFolder)
{
    TestSupport::TempDir folder;
    std::filesystem::copy_file(languageDir() + "/functions.lua", folder.file("functions.lua"));
    std::filesystem::copy_file(languageDir() + "/en.lng", folder.file("en.lng"));
    // The content still declares "en", which contradicts the name de.lng.
    std::filesystem::copy_file(languageDir() + "/en.lng", folder.file("de.lng"));
    TestSupport::ScopedLogCapture log;
    Translation::TranslationManager manager(nullptr);
    EXPECT_FALSE(manager.startup(folder.path(), false));
    EXPECT_TRUE(log.contains("contains language ID en - expected de"));
    std::set<std::string> loaded;
    manager.getTranslationIDs(loaded);
    EXPECT_TRUE(loaded.empty()) << "en.lng was read first and is dropped too";
    // What the program then has: the built-in English without strings.
    TestSupport::TempDir empty;
    // The same manager starts again, now on a folder without files and with `true` as second
    // argument. That has to succeed, and an id without a string then reads as the "[UDS:" marker
    // that faultIn looks for.
    ASSERT_TRUE(manager.startup(empty.path(), true));
    ASSERT_TRUE(manager.setLanguage("en"));
    EXPECT_EQ(manager.translate("WindowMain.Title", nullptr), "[UDS:WindowMain.Title]");
}

// The About links name the help page of the tree they were written for.
void expectAboutLinksIn(const std::string& share)
{
    // The ASSERT macros leave just this function when they fail; the calling test goes on with its
    // next statement.
    TestSupport::ScopedLogCapture log;
    Translation::TranslationManager manager(nullptr);
    ASSERT_TRUE(manager.startup(share + "/lng", false));
    ASSERT_TRUE(manager.setLanguage("en"));
    const std::string web = manager.translate("WindowAbout.ClickWebURL", nullptr);
    const std::string mail = manager.translate("WindowAbout.ClickEMailURL", nullptr);
    // Three slashes mean an empty host and an absolute path, as decodedFileURL expects.
    ASSERT_EQ(web.rfind("file:///", 0), 0u) << web;
    EXPECT_EQ(mail, web + "#problems");
    const std::string page = decodedFileURL(web);
    // Both sides are normalised, so symbolic links or ".." in the share path make no difference. A
    // page that doesn't exist is no error here; the next check reports it.
    EXPECT_EQ(std::filesystem::weakly_canonical(page), std::filesystem::weakly_canonical(share + "/help/index.html"));
    EXPECT_TRUE(Files::isFile(page)) << page;
    std::string html;
    ASSERT_TRUE(Files::readFileContent(page, html));
    EXPECT_NE(html.find("id=\"problems\""), std::string::npos);
}

TEST(ShippedLanguageFile, AboutLinksNameTheBuildTreesHelpPage)
{
    expectAboutLinksIn(shareDir());
}

TEST(ShippedLanguageFile, InstallWritesTheFolderWithTheInstalledAddress)
{
    // A prefix with a blank and a "#": the address must stay one file URL.
    TestSupport::TempDir temp;
    // The blank has to become "%20" and the "#" "%23"; a bare "#" would end the path and begin a
    // fragment.
    const std::string prefix = temp.file("pre fix#1");
    const TestSupport::ChildOutcome install =
        TestSupport::runChild("cmake", {"--install", KIV_BINARY_DIR, "--prefix", prefix});
    ASSERT_TRUE(install.started);
    ASSERT_EQ(install.exitCode, 0u) << install.transcript();
    const std::string share = prefix + "/share/kivapx";
    expectAboutLinksIn(share);
    // These files are installed byte for byte. en.lng is not compared this way, because its help
    // address differs between the two trees.
    for (const char* file : {"lng/functions.lua", "help/index.html"})
    {
        std::string built, installed;
        ASSERT_TRUE(Files::readFileContent(shareDir() + "/" + file, built));
        ASSERT_TRUE(Files::readFileContent(share + "/" + file, installed)) << file;
        EXPECT_EQ(built, installed) << file;
    }
    std::string installedLanguage;
    ASSERT_TRUE(Files::readFileContent(share + "/lng/en.lng", installedLanguage));
    EXPECT_NE(installedLanguage.find("pre%20fix%231"), std::string::npos);
}

} // namespace
} // namespace TextsTest
