/*
 * Checks how definitions and samples travel between a TranslationManager and the files lng.def and
 * lng.smp. Many tests write a small XML text into a temporary folder, call loadRecordingFiles with
 * one switch for definitions and one for samples, and then ask the manager what it holds. Others
 * call the manager's own load, save, read and write methods on an open file or an XML element. The
 * round trips record requests, write them out, read them into a second manager and compare the
 * two. GoogleTest builds the fixture anew for each test, so a record made in one test does not
 * reach the next.
 */
#include "LanguageFiles.h"
#include "TranslationFixture.h"

#include "core/File.h"
#include "core/InputLimits.h"
#include "translation/RecordingFiles.h"
#include "tests/support/TestPaths.h"

#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace TranslationTest;
using Translation::loadRecordingFiles;
using Translation::saveRecordingFiles;

// The root name is a parameter so that tests can also build documents with a wrong root. `strings`
// goes in as it is, without escaping, so it has to be markup already.
std::string definitionsFile(const std::string& root, const std::string& strings)
{
    return "<?xml version=\"1.0\"?>\n<" + root + ">" + strings + "</" + root + ">\n";
}

std::string samplesFile(const std::string& strings)
{
    // There is no XML declaration here, unlike in definitionsFile, so the tests that load this
    // text also show that samples are read without one.
    return "<TranslationSamples>" + strings + "</TranslationSamples>";
}

// Name and value are pasted between single quotes without escaping: an apostrophe, `&` or `<` in
// them would break the document.
std::string sample(const std::string& name, const std::string& value)
{
    return "<Sample><Variable Name='" + name + "' Value='" + value + "'/></Sample>";
}

class RecordingFilesTest : public ::testing::Test
{
protected:
    // An unknown id fails the test through EXPECT_NE, but that macro does not leave the function,
    // so the null pointer still has to be handled: the caller then gets an empty set.
    std::set<std::string> variablesOf(const std::string& id)
    {
        const Translation::Definition* definition = FManager.definitions().get(id);
        EXPECT_NE(definition, nullptr) << id;
        return definition ? definition->variables() : std::set<std::string>();
    }

    // The value of `name` in each sample of `id`, oldest first.
    std::vector<std::string> sampleValues(const std::string& id, const std::string& name)
    {
        std::vector<std::string> values;
        // The index must stay below getSampleCount: getSample gives nullptr past the last sample,
        // and the result is used here without a check.
        for (uint32_t i = 0; i < FManager.getSampleCount(id); ++i)
            values.push_back(FManager.getSample(id, i)->find(name));
        return values;
    }

    TestSupport::TempDir FDir;
    Translation::TranslationManager FManager{nullptr};
};

// Id B gets the name x from a request before the load and y from the file. Both must be there
// afterwards, so loading adds to the record and does not replace it.
TEST_F(RecordingFilesTest, DefinitionsMergeAndKeepEachNameOnce)
{
    FManager.FDefinitionEnabled = true;
    Translation::VariableSet variables;
    variables.set("x", "1");
    FManager.recordRequest("B", variables);
    // Within A, the second n, the Variable without a Name and the Other element must leave no
    // trace. At the top level only String elements count, so the ID of the Other element defines
    // nothing.
    writeText(FDir.file("lng.def"),
              definitionsFile("TranslationDefinition",
                              "<String ID='A'><Variable Name='n'/><Variable Name='n'/><Variable/><Other Name='o'/></String>"
                              "<Other ID='skipped'/><String ID='B'><Variable Name='y'/></String>"));
    // The two switches stand for definitions and samples, in this order.
    EXPECT_TRUE(loadRecordingFiles(FManager, FDir.path(), true, false));
    EXPECT_EQ(variablesOf("A"), std::set<std::string>{"n"});
    EXPECT_EQ(variablesOf("B"), (std::set<std::string>{"x", "y"}));
    EXPECT_EQ(FManager.definitions().get("skipped"), nullptr);

    const std::string text = FManager.definitionsText();
    // The closing tag directly after the single Variable shows that n is written once. The double
    // quotes and the indentation are the writer's own, as the file read above has single quotes
    // and no indentation.
    EXPECT_NE(text.find("<String ID=\"A\">\n        <Variable Name=\"n\" />\n    </String>"), std::string::npos) << text;
}

// One byte past their size limit the recording files are not read, though
// each holds a whole document (padded with blanks). Reading one at the limit
// would cost a quarter GiB of blanks: the shared open and size check are
// tested at the limit with the language files.
TEST_F(RecordingFilesTest, FilesPastTheSizeLimitAreNotRead)
{
    struct Case
    {
        const char* file;
        std::string text;
        // True loads with only the definitions switch on, false with only the samples switch on,
        // so each case reads just its own file.
        bool definitions;
    };
    const Case cases[] = {
        {"lng.def", definitionsFile("TranslationDefinition", "<String ID='A'><Variable Name='n'/></String>"), true},
        {"lng.smp", samplesFile("<String ID='A'>" + sample("n", "1") + "</String>"), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // A manager of its own for each case, so that nothing read in one case can show up in the
        // checks of the next.
        Translation::TranslationManager manager(nullptr);
        writePadded(FDir.file(c.file), c.text, Files::maxRecordingFileBytes + 1);
        EXPECT_FALSE(loadRecordingFiles(manager, FDir.path(), c.definitions, !c.definitions));
        EXPECT_EQ(manager.definitions().get("A"), nullptr);
        EXPECT_EQ(manager.getSampleCount("A"), 0u);
        ::unlink(FDir.file(c.file).c_str());
    }
}

// Both files hold A, then a String without ID, then C. Reading stops at the nameless one: the
// result is false, A stays and C is never reached. A failed load is therefore not rolled back, and
// callers must expect a partial record.
TEST_F(RecordingFilesTest, AStringWithoutIDEndsTheReadingAndKeepsWhatCameBefore)
{
    writeText(FDir.file("lng.def"),
              definitionsFile("TranslationDefinition", "<String ID='A'/><String/><String ID='C'/>"));
    writeText(FDir.file("lng.smp"),
              samplesFile("<String ID='A'>" + sample("n", "1") + "</String><String/><String ID='C'>" +
                          sample("n", "2") + "</String>"));
    EXPECT_FALSE(loadRecordingFiles(FManager, FDir.path(), true, true));
    // The String element of A is empty, yet it gives a definition: an id needs no variables to be
    // recorded.
    EXPECT_NE(FManager.definitions().get("A"), nullptr);
    EXPECT_EQ(FManager.definitions().get("C"), nullptr);
    // A is present in both records although both files are damaged, so a failure in one file does
    // not keep the other from being read.
    EXPECT_EQ(FManager.getSampleCount("A"), 1u);
    EXPECT_EQ(FManager.getSampleCount("C"), 0u);
}

// Calls loadDefinitions and loadSamples directly on an open file. The names tried differ from the
// right one by a letter or by case, or belong to the other kind of file. Each must give false, not
// an empty success.
TEST_F(RecordingFilesTest, OnlyTheExactRootNamesAreRead)
{
    for (const std::string root : {"TranslationDefinitions", "translationdefinition", "TranslationSamples"})
    {
        SCOPED_TRACE(root);
        writeText(FDir.file("lng.def"), definitionsFile(root, "<String ID='A'/>"));
        Files::File file(FDir.file("lng.def"));
        ASSERT_TRUE(file.open(false, false));
        EXPECT_FALSE(FManager.loadDefinitions(file));
        EXPECT_EQ(FManager.definitions().get("A"), nullptr);
    }
    for (const std::string root : {"translationsamples", "TranslationSample", "TranslationDefinition"})
    {
        SCOPED_TRACE(root);
        // definitionsFile serves for samples here because it takes the root name, which
        // samplesFile fixes.
        writeText(FDir.file("lng.smp"), definitionsFile(root, "<String ID='A'>" + sample("n", "1") + "</String>"));
        Files::File file(FDir.file("lng.smp"));
        ASSERT_TRUE(file.open(false, false));
        EXPECT_FALSE(FManager.loadSamples(file));
        EXPECT_EQ(FManager.getSampleCount("A"), 0u);
    }
}

// Covers the limit per id and the removal of equal samples while reading. The limit is not set
// here, so the manager's default applies, which keeps 25.
TEST_F(RecordingFilesTest, SamplesReadKeepTheNewestUnderTheLimitOnceEach)
{
    std::string strings = "<String ID='many'>";
    for (int i = 0; i < 30; ++i)
        strings += sample("i", std::to_string(i));
    // The two equal samples with n become one, and the third differs, so "twice" ends with two. In
    // the third sample the first value of a wins over the second, and b is left out because it has
    // no Value.
    strings += "</String><String ID='twice'>" + sample("n", "same") + sample("n", "same") +
               "<Sample><Variable Name='a' Value='first'/><Variable Name='a' Value='second'/><Variable Name='b'/></Sample>"
               "</String>";
    writeText(FDir.file("lng.smp"), samplesFile(strings));
    EXPECT_TRUE(loadRecordingFiles(FManager, FDir.path(), false, true));

    std::vector<std::string> newest;
    // Of the values 0 to 29 the newest 25 stay, so 0 to 4 are dropped and 5 is the oldest one
    // left.
    for (int i = 5; i < 30; ++i)
        newest.push_back(std::to_string(i));
    EXPECT_EQ(sampleValues("many", "i"), newest);
    ASSERT_EQ(FManager.getSampleCount("twice"), 2u);
    EXPECT_EQ(FManager.getSample("twice", 1)->variables(), (std::map<std::string, std::string>{{"a", "first"}}));

    const std::string text = FManager.samplesText();
    // The text lists the oldest sample first. If 5 were missing, find would give npos, the largest
    // value, and the comparison would fail.
    EXPECT_LT(text.find("Value=\"5\""), text.find("Value=\"29\""));
    // The quote before the digit belongs to the pattern: without it the 4 at the end of 14 and 24
    // would match.
    EXPECT_EQ(text.find("Value=\"4\""), std::string::npos);
}

// A full round trip from live requests through the files into a second manager, and from there
// into files again.
TEST_F(RecordingFilesTest, RecordedRequestsSurviveTheExitAndTheNextStart)
{
    FManager.FDefinitionEnabled = true;
    FManager.FSamplingEnabled = true;
    // The language has no strings, so both ids below are unknown to it. They are recorded all the
    // same.
    addLanguage(FManager, "en");
    ASSERT_TRUE(FManager.setLanguage("en"));
    Translation::VariableSet variables;
    // The ampersand, the angle brackets and the line break in the next value have a meaning in XML
    // or are normalised in attributes. They come back unchanged only if the writer escapes them.
    variables.set("Drive", "sda & <b>");
    variables.set("Size", "1\n2");
    FManager.translate("Unknown/Id", &variables);
    // A request without variables gives a definition but no sample, which the checks on "Plain"
    // below rely on.
    FManager.translate("Plain", nullptr);
    ASSERT_TRUE(saveRecordingFiles(FManager, FDir.path(), true, true));

    // This manager gets no recording switch: loading is steered by the arguments of
    // loadRecordingFiles alone.
    Translation::TranslationManager next(nullptr);
    EXPECT_TRUE(loadRecordingFiles(next, FDir.path(), true, true));
    ASSERT_NE(next.definitions().get("Unknown/Id"), nullptr);
    EXPECT_EQ(next.definitions().get("Unknown/Id")->variables(), (std::set<std::string>{"Drive", "Size"}));
    ASSERT_NE(next.definitions().get("Plain"), nullptr);
    ASSERT_EQ(next.getSampleCount("Unknown/Id"), 1u);
    EXPECT_EQ(next.getSample("Unknown/Id", 0)->variables(), variables.variables());
    EXPECT_EQ(next.getSampleCount("Plain"), 0u);

    // Saving what was loaded must give the same bytes, so neither the reading nor the writing may
    // lose, add or reorder anything.
    TestSupport::TempDir again;
    ASSERT_TRUE(saveRecordingFiles(next, again.path(), true, true));
    for (const std::string name : {"lng.def", "lng.smp"})
        EXPECT_EQ(readText(again.file(name)), readText(FDir.file(name))) << name;
    // rfind with position 0 can match only at the very start, so this checks the beginning of the
    // file without searching the rest.
    EXPECT_EQ(readText(FDir.file("lng.def")).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                                                   "<TranslationDefinition>\n",
                                                   0),
              0u);
}

TEST_F(RecordingFilesTest, SwitchesOffOrMissingFilesReadNothing)
{
    writeText(FDir.file("lng.def"), definitionsFile("TranslationDefinition", "<String ID='A'/>"));
    // lng.def is there but switched off, and lng.smp is switched on but absent. Neither is a
    // failure, so the result is true.
    EXPECT_TRUE(loadRecordingFiles(FManager, FDir.path(), false, true));
    EXPECT_EQ(FManager.definitions().get("A"), nullptr);
    // Here the folder itself does not exist, which counts like missing files.
    EXPECT_TRUE(loadRecordingFiles(FManager, FDir.file("missing"), true, true));

    // A FIFO would block the open: it is not read, and the start goes on.
    ASSERT_EQ(::mkfifo(FDir.file("lng.smp").c_str(), 0644), 0);
    // Unlike an absent file, something that is present but cannot be read gives false.
    EXPECT_FALSE(loadRecordingFiles(FManager, FDir.path(), false, true));
    // With both switches off, saving succeeds without touching the existing lng.def, as the next
    // line proves.
    EXPECT_TRUE(saveRecordingFiles(FManager, FDir.path(), false, false));
    EXPECT_EQ(readText(FDir.file("lng.def")), definitionsFile("TranslationDefinition", "<String ID='A'/>"));
}

// Every recorded id with its variable names, for comparing two records.
std::map<std::string, std::set<std::string>> definitionsOf(const Translation::TranslationManager& manager)
{
    // The ids come from the same manager, so get finds each of them and its result needs no null
    // check.
    std::set<std::string> ids;
    manager.definitions().getIDs(ids);
    std::map<std::string, std::set<std::string>> all;
    for (const std::string& id : ids)
        all[id] = manager.definitions().get(id)->variables();
    return all;
}

// Uses XML elements without any file: writeDefinitions fills a root made by the caller, and
// readDefinitions takes such a root back.
TEST_F(RecordingFilesTest, DefinitionElementsGoThroughTheManagerBothWays)
{
    FManager.FDefinitionEnabled = true;
    Translation::VariableSet variables;
    variables.set("Size", "1");
    variables.set("Drive", "sda & <b>");
    FManager.recordRequest("Main/Title", variables);
    // An id with a non-ASCII letter and quotes, and with no variables, so that it must appear as a
    // String without children.
    FManager.recordRequest("Caf\xC3\xA9 \"quoted\"", FManager.emptyVariables());

    XML::Element root("TranslationDefinition");
    EXPECT_TRUE(FManager.writeDefinitions(root));
    std::vector<std::string> written;
    for (const XML::Element* string = root.FirstChildElement(); string; string = string->NextSiblingElement())
    {
        // Flattens the tree into lines, each String followed by its variables, so that one
        // comparison covers names, nesting and order.
        written.push_back(string->ValueStr() + " " + *string->Attribute(std::string("ID")));
        for (const XML::Element* variable = string->FirstChildElement(); variable;
             variable = variable->NextSiblingElement())
            written.push_back("  " + variable->ValueStr() + " " + *variable->Attribute(std::string("Name")));
    }
    // Ids and names come out sorted, not in the order of recording: Main/Title was recorded first
    // and Size was set before Drive.
    EXPECT_EQ(written, (std::vector<std::string>{"String Caf\xC3\xA9 \"quoted\"", "String Main/Title",
                                                 "  Variable Drive", "  Variable Size"}));

    Translation::TranslationManager next(nullptr);
    EXPECT_TRUE(next.readDefinitions(root));
    EXPECT_EQ(definitionsOf(next), definitionsOf(FManager));
    XML::Element again("TranslationDefinition");
    EXPECT_TRUE(next.writeDefinitions(again));
    XML::Document first;
    XML::Document second;
    first.InsertEndChild(root);
    second.InsertEndChild(again);
    EXPECT_EQ(XML::print(second), XML::print(first));

    // Nothing recorded: an empty root.
    Translation::TranslationManager empty(nullptr);
    XML::Element bare("TranslationDefinition");
    EXPECT_TRUE(empty.writeDefinitions(bare));
    EXPECT_EQ(bare.FirstChild(), nullptr);
}

// Each case parses a text and reads its root into a manager that already knows Kept with the name
// k. A refused or empty root has to leave that record as it was, and a good one adds to it.
TEST_F(RecordingFilesTest, DefinitionElementsThatAreDamagedOrOdd)
{
    using Record = std::map<std::string, std::set<std::string>>;
    struct Case
    {
        const char* what;
        std::string text;
        bool result;
        Record record; // after reading into a record that holds Kept {k}
    };
    const Record kept = {{"Kept", {"k"}}};
    const Case cases[] = {
        {"another root name", "<TranslationDefinitions><String ID='A'/></TranslationDefinitions>", false, kept},
        {"a root name in another case", "<translationdefinition><String ID='A'/></translationdefinition>", false,
         kept},
        {"the samples root", "<TranslationSamples><String ID='A'/></TranslationSamples>", false, kept},
        {"a String without ID ends the reading",
         "<TranslationDefinition><String ID='A'><Variable Name='a'/></String><String/><String ID='C'/>"
         "</TranslationDefinition>",
         false,
         {{"A", {"a"}}, {"Kept", {"k"}}}},
        {"an empty root", "<TranslationDefinition/>", true, kept},
        {"names twice, nameless variables and other elements",
         "<TranslationDefinition>text<!-- note --><String ID='A'><Variable Name='n'/><Variable Name='n'/>"
         "<Variable/><Var Name='x'/>inner text</String><Strings ID='B'/><String ID=''/></TranslationDefinition>",
         true,
         {{"", {}}, {"A", {"n"}}, {"Kept", {"k"}}}},
        {"an id already known merges its names",
         "<TranslationDefinition><String ID='Kept'><Variable Name='m'/></String></TranslationDefinition>", true,
         {{"Kept", {"k", "m"}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Translation::TranslationManager manager(nullptr);
        manager.FDefinitionEnabled = true;
        Translation::VariableSet variables;
        variables.set("k", "1");
        // For the last case this gives the trace {k} before, m read from the text, {k, m} after.
        manager.recordRequest("Kept", variables);
        XML::Document document;
        // The text must parse, so that a false result below comes from readDefinitions and not
        // from broken XML.
        ASSERT_EQ(XML::parse(document, c.text), XML::prOK);
        EXPECT_EQ(manager.readDefinitions(*document.RootElement()), c.result);
        EXPECT_EQ(definitionsOf(manager), c.record);
    }
}

// In each case the path exists but holds no usable document, so loading gives false, while a
// missing file would give true.
TEST_F(RecordingFilesTest, OddDefinitionFilesAreNotRead)
{
    // Each in place of "lng.def"; none may block, and none adds a definition.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
        {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }},
        {"a link to a FIFO",
         [](const std::string& path) {
             // The link itself is no FIFO, so this case covers a path that only leads to one.
             ASSERT_EQ(::mkfifo((path + ".fifo").c_str(), 0644), 0);
             ASSERT_EQ(::symlink((path + ".fifo").c_str(), path.c_str()), 0);
         }},
        {"not XML", [](const std::string& path) { writeText(path, "TranslationDefinition <String ID='A'/>"); }},
        {"empty", [](const std::string& path) { writeText(path, ""); }},
        {"only a declaration", [](const std::string& path) { writeText(path, "<?xml version=\"1.0\"?>\n"); }},
    };
    for (const auto& [what, make] : cases)
    {
        SCOPED_TRACE(what);
        // A new folder for each case, because each one creates lng.def anew and mkfifo, mkdir and
        // symlink fail if the name is taken.
        TestSupport::TempDir dir;
        // A failed ASSERT inside `make` leaves only the lambda, not this test, so the checks below
        // run even then.
        make(dir.file("lng.def"));
        Translation::TranslationManager manager(nullptr);
        EXPECT_FALSE(loadRecordingFiles(manager, dir.path(), true, false));
        EXPECT_TRUE(definitionsOf(manager).empty());
    }
}

// saveDefinitions and saveSamples write to files the caller has created, under whatever name it
// chose. What they write must equal definitionsText and samplesText.
TEST_F(RecordingFilesTest, SaveIntoAnOpenFileWritesTheWholeDocument)
{
    FManager.FDefinitionEnabled = true;
    FManager.FSamplingEnabled = true;
    Translation::VariableSet variables;
    variables.set("n", "v");
    FManager.recordRequest("A", variables);
    Files::File definitions(FDir.file("def"));
    Files::File samples(FDir.file("smp"));
    ASSERT_TRUE(definitions.create(false));
    ASSERT_TRUE(samples.create(false));
    EXPECT_TRUE(FManager.saveDefinitions(definitions));
    EXPECT_TRUE(FManager.saveSamples(samples));
    // Closed before they are read back, so that the comparison sees the finished files.
    definitions.close();
    samples.close();
    EXPECT_EQ(readText(FDir.file("def")), FManager.definitionsText());
    EXPECT_EQ(readText(FDir.file("smp")), FManager.samplesText());
}

} // namespace
