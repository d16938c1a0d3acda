/*
 * Checks how a language file's XML becomes a translation: the root's attributes give its
 * TranslationInfo, and the Strings section gives its entries. Most tests build the XML text with
 * the helpers of LanguageFiles.h, parse it, and pass the root to readFromXML or loadFromXML. Where
 * log lines are checked, the capture begins after parsing, so it holds only what the reader itself
 * reports. The last test stops at the parser and its nesting limit.
 */
#include "LanguageFiles.h"
#include "TranslationFixture.h"

#include "core/LogLevel.h"
#include "tests/support/CapturingDispatcher.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

using TestSupport::ScopedLogCapture;
using namespace TranslationTest;

const char* const attributeFunction = "Translation::`anonymous-namespace'::getTranslationAttribute";

// The value counts only for readable texts; for the others the test looks at the warning instead.
struct LocaleIDCase
{
    const char* text;
    bool readable;
    int32_t value;
};

TEST(LanguageFileReader, WindowsLocaleIDFollowsStrtolWithBaseZero)
{
    // The prefix picks the base: 0x407 is 4 * 256 + 7 = 1031, and octal 02007 is 2 * 512 + 7 =
    // 1031. Leading blanks and a sign are accepted, but anything left after the digits refuses the
    // text: "08" stops at the 8, which is no octal digit, and "0x" stops at the x. An empty text
    // reads as 0, while a lone blank or minus is refused. Values beyond 32 bits are clamped, so
    // 4294967295 gives the largest int32_t and does not wrap to -1.
    const LocaleIDCase cases[] = {
        {"1031", true, 1031},
        {"0x407", true, 1031},
        {"0X407", true, 1031},
        {"02007", true, 1031},
        {" \t+1031", true, 1031},
        {"-0x407", true, -1031},
        {"", true, 0},
        {"0", true, 0},
        {"99999999999", true, std::numeric_limits<int32_t>::max()},
        {"4294967295", true, std::numeric_limits<int32_t>::max()},
        {"-99999999999999999999999", true, std::numeric_limits<int32_t>::min()},
        {"0x407 ", false, 0},
        {"0x", false, 0},
        {"08", false, 0},
        {"12a", false, 0},
        {"-", false, 0},
        {" ", false, 0},
    };
    for (const LocaleIDCase& c : cases)
    {
        SCOPED_TRACE(std::string("WindowsLocaleID \"") + c.text + "\"");
        XML::Document document;
        // The element belongs to the document, which therefore has to outlive each use of the
        // root.
        const XML::Element& root =
            parsedRoot(document, "<Translation " + rootAttributes("de", "", c.text) + "><Strings/></Translation>");
        ScopedLogCapture capture;
        Translation::TranslationInfo info;
        ASSERT_EQ(info.readFromXML(root), c.readable);
        if (c.readable)
        {
            EXPECT_EQ(info.WindowsLocaleID, c.value);
            EXPECT_TRUE(capture.lines().empty());
        }
        else
        {
            // A refused number gives exactly one warning, and a readable one gives none, even when
            // it was clamped.
            ASSERT_EQ(capture.lines().size(), 1u);
            EXPECT_EQ(capture.lines()[0].level, Log::levWarning);
            EXPECT_EQ(capture.lines()[0].message, "Translation node with invalid WindowsLocaleID attribute");
        }
    }
}

TEST(LanguageFileReader, EveryRequiredAttributeIsCheckedInOrder)
{
    // Each round leaves out one of these names, so the single warning has to name that one.
    const std::vector<std::string> names = {"ISOLanguageID",     "ISOCountryID",     "EnglishLanguageName",
                                            "EnglishCountryName", "LocalLanguageName", "LocalCountryName",
                                            "WindowsLocaleID"};
    for (const std::string& missing : names)
    {
        SCOPED_TRACE(missing);
        std::string attributes;
        // The other attributes are present but empty. Emptiness is thus no reason to refuse the
        // node, and an empty WindowsLocaleID reads as 0.
        for (const std::string& name : names)
            if (name != missing)
                attributes += name + "=\"\" ";
        XML::Document document;
        const XML::Element& root = parsedRoot(document, "<Translation " + attributes + "/>");
        ScopedLogCapture capture;
        Translation::TranslationInfo info;
        EXPECT_FALSE(info.readFromXML(root));
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].level, Log::levWarning);
        EXPECT_EQ(capture.lines()[0].function, attributeFunction);
        EXPECT_EQ(capture.lines()[0].message, "Translation node without " + missing + " attribute");
    }
}

// The extra text goes behind the usual root attributes and is used here to set ParentID.
struct InfoCase
{
    std::string language;
    std::string country;
    std::string extra;
    std::string id;
    std::string parentID;
};

TEST(LanguageFileReader, IdAndParentAreDerivedFromTheCodes)
{
    // Codes are lowercased and joined by a slash when there is a country: DE and AT give "de/at".
    // The parent is then the language, and without a country it is empty. A ParentID attribute
    // overrides this, lowercased too, and an empty one means no parent even for "de/ch".
    const InfoCase cases[] = {
        {"DE", "AT", "", "de/at", "de"},
        {"de", "", "", "de", ""},
        {"pt", "BR", "ParentID=\"PT\"", "pt/br", "pt"},
        {"de", "ch", "ParentID=\"\"", "de/ch", ""},
        {"fr", "", "ParentID=\"EN\"", "fr", "en"},
    };
    for (const InfoCase& c : cases)
    {
        SCOPED_TRACE(c.language + "/" + c.country + " " + c.extra);
        XML::Document document;
        const XML::Element& root =
            parsedRoot(document, "<Translation " + rootAttributes(c.language, c.country) + c.extra + "/>");
        Translation::TranslationInfo info;
        ASSERT_TRUE(info.readFromXML(root));
        EXPECT_EQ(info.ID, c.id);
        EXPECT_EQ(info.ParentID, c.parentID);
        // The names keep their case, unlike the codes: DE still gives "English DE".
        EXPECT_EQ(info.EnglishLanguageName, "English " + c.language);
        EXPECT_EQ(info.LocalCountryName, "Local " + c.country);
    }
}

// The lines are the complete expected messages in their order, and the string count is compared
// only when the file loads.
struct LoadCase
{
    const char* name;
    std::string text;
    bool loads;
    std::vector<std::string> lines;
    size_t strings;
};

// Each file is loaded into a translation that already holds fr with one
// string: a refused file must leave that as it was.
TEST(LanguageFileReader, LoadFromXMLIsAllOrNothing)
{
    // For the cases that languageFile cannot build, since it always writes exactly one Strings
    // section.
    const std::string header = "<Translation " + rootAttributes("de", "") + ">";
    // Unknown elements, attributes and loose text are skipped, and an empty Strings section is
    // valid, but a missing or second one is not. In the cases "String without ID" and "duplicate
    // string id" a good string comes before the bad one, so entries stored while reading would
    // show up in the old translation. The value "$(open" is refused without a line in this
    // capture.
    const LoadCase cases[] = {
        {"two strings", languageFile("de", "", "<String ID='b' Value='B'/><String ID='a' Value='A $(x)'/>"), true,
         {}, 2},
        {"empty Strings", languageFile("de", ""), true, {}, 0},
        {"other children skipped",
         languageFile("de", "", "<Note/><String ID='a' Value='A' Extra='1'/>text", "Other='x'"), true, {}, 1},
        {"no Strings", header + "<Other/></Translation>", false, {"Translation de contains no strings"}, 0},
        {"two Strings", header + "<Strings/><Other/><Strings/></Translation>", false,
         {"Translation de contains multiple Strings sections"}, 0},
        {"String without ID", languageFile("de", "", "<String ID='a' Value='A'/><String Value='B'/>"), false,
         {"String without ID in translation de"}, 0},
        {"String without Value", languageFile("de", "", "<String ID='a'/>"), false,
         {"String a without Value in translation de"}, 0},
        {"duplicate string id", languageFile("de", "", "<String ID='a' Value='1'/><String ID='a' Value='2'/>"),
         false, {"Duplicate string ID a in de"}, 0},
        {"Value that does not parse", languageFile("de", "", "<String ID='a' Value='$(open'/>"), false, {}, 0},
        {"refused root", "<Translations " + rootAttributes("de", "") + "><Strings/></Translations>", false,
         {"Invalid Translation root node", "Could not load language XML"}, 0},
    };
    for (const LoadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Translation::TranslationManager manager(nullptr);
        Translation::Translation translation(&manager);
        XML::Document before;
        // A different language and string id make both outcomes visible: "fr" and "keep" must
        // survive a refusal and be gone after a successful load.
        ASSERT_TRUE(translation.loadFromXML(parsedRoot(before, languageFile("fr", "", "<String ID='keep' Value='K'/>"))));

        XML::Document document;
        const XML::Element& root = parsedRoot(document, c.text);
        // Started only now, so that lines from loading the first file or from parsing do not
        // count.
        ScopedLogCapture capture;
        EXPECT_EQ(translation.loadFromXML(root), c.loads);
        std::vector<std::string> lines;
        for (const auto& line : capture.lines())
            lines.push_back(line.message);
        EXPECT_EQ(lines, c.lines);
        if (c.loads)
        {
            EXPECT_EQ(translation.FTranslationInfo.ID, "de");
            EXPECT_EQ(translation.FStrings.size(), c.strings);
            // A successful load replaces the earlier strings instead of adding to them.
            EXPECT_EQ(translation.findString("keep"), nullptr);
        }
        else
        {
            EXPECT_EQ(translation.FTranslationInfo.ID, "fr");
            ASSERT_EQ(translation.FStrings.size(), 1u);
            ASSERT_NE(translation.findString("keep"), nullptr);
            EXPECT_EQ(translation.findString("keep")->FText, "K");
        }
    }
}

TEST(LanguageFileReader, StringsAreTakenAsWrittenAndExpand)
{
    Translation::TranslationManager manager(nullptr);
    Translation::Translation translation(&manager);
    XML::Document document;
    ASSERT_TRUE(translation.loadFromXML(parsedRoot(
        document, languageFile("de", "", "<String ID=' Mixed Id ' Value='Hallo &amp; $(Name) &lt;&#10;'/>"))));
    // The id keeps its case and its outer blanks, so a lookup has to give them exactly.
    const Translation::StringEntry* entry = translation.findString(" Mixed Id ");
    ASSERT_NE(entry, nullptr);
    // The XML references are already resolved in the stored text, while the token stays until
    // getString expands it.
    EXPECT_EQ(entry->FText, "Hallo & $(Name) <\n");
    Translation::VariableSet variables;
    variables.set("Name", "Welt");
    EXPECT_EQ(translation.getString(" Mixed Id ", &variables), "Hallo & Welt <\n");
}

TEST(LanguageFileReader, CharacterReferencesGiveUtf8WithoutADeclaration)
{
    Translation::TranslationManager manager(nullptr);
    Translation::Translation translation(&manager);
    XML::Document document;
    ASSERT_TRUE(translation.loadFromXML(parsedRoot(
        document, languageFile("fr", "", "<String ID='e' Value='caf&#233;'/>", "LocalLanguageName2='x'"))));
    ASSERT_NE(translation.findString("e"), nullptr);
    // Character 233 becomes the two UTF-8 bytes C3 A9, although the text has no XML declaration
    // naming an encoding.
    EXPECT_EQ(translation.findString("e")->FText, "caf\xC3\xA9");
}

TEST(LanguageFileReader, NestingPastTheLimitIsRefusedBeforeParsing)
{
    // Translation and Strings are the first two levels, hence the loops from 2: a depth of 5 adds
    // three "a" elements.
    const auto nested = [](int depth) {
        std::string text = "<Translation " + rootAttributes("de", "") + "><Strings>";
        for (int i = 2; i < depth; ++i)
            text += "<a>";
        for (int i = 2; i < depth; ++i)
            text += "</a>";
        return text + "</Strings></Translation>";
    };
    XML::Document document;
    EXPECT_EQ(XML::parse(document, nested(XML::maxNestingDepth)), XML::prOK);
    // One level more than the limit gives a result of its own, so callers can tell depth from
    // malformed XML.
    EXPECT_EQ(XML::parse(document, nested(XML::maxNestingDepth + 1)), XML::prTooDeep);
}

} // namespace
