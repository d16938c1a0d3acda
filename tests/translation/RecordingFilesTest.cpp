#include "LanguageFiles.h"
#include "TranslationFixture.h"

#include "core/File.h"
#include "translation/RecordingFiles.h"
#include "tests/support/TestPaths.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

using namespace TranslationTest;
using Translation::loadRecordingFiles;
using Translation::saveRecordingFiles;

std::string definitionsFile(const std::string& root, const std::string& strings)
{
    return "<?xml version=\"1.0\"?>\n<" + root + ">" + strings + "</" + root + ">\n";
}

std::string samplesFile(const std::string& strings)
{
    return "<TranslationSamples>" + strings + "</TranslationSamples>";
}

std::string sample(const std::string& name, const std::string& value)
{
    return "<Sample><Variable Name='" + name + "' Value='" + value + "'/></Sample>";
}

class RecordingFilesTest : public ::testing::Test
{
protected:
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
        for (uint32_t i = 0; i < FManager.getSampleCount(id); ++i)
            values.push_back(FManager.getSample(id, i)->find(name));
        return values;
    }

    TestSupport::TempDir FDir;
    Translation::TranslationManager FManager{nullptr};
};

TEST_F(RecordingFilesTest, DefinitionsMergeAndKeepEachNameOnce)
{
    FManager.FDefinitionEnabled = true;
    Translation::VariableSet variables;
    variables.set("x", "1");
    FManager.recordRequest("B", variables);
    writeText(FDir.file("lng.def"),
              definitionsFile("TranslationDefinition",
                              "<String ID='A'><Variable Name='n'/><Variable Name='n'/><Variable/><Other Name='o'/></String>"
                              "<Other ID='skipped'/><String ID='B'><Variable Name='y'/></String>"));
    EXPECT_TRUE(loadRecordingFiles(FManager, FDir.path(), true, false));
    EXPECT_EQ(variablesOf("A"), std::set<std::string>{"n"});
    EXPECT_EQ(variablesOf("B"), (std::set<std::string>{"x", "y"}));
    EXPECT_EQ(FManager.definitions().get("skipped"), nullptr);

    const std::string text = FManager.definitionsText();
    EXPECT_NE(text.find("<String ID=\"A\">\n        <Variable Name=\"n\" />\n    </String>"), std::string::npos) << text;
}

TEST_F(RecordingFilesTest, AStringWithoutIDEndsTheReadingAndKeepsWhatCameBefore)
{
    writeText(FDir.file("lng.def"),
              definitionsFile("TranslationDefinition", "<String ID='A'/><String/><String ID='C'/>"));
    writeText(FDir.file("lng.smp"),
              samplesFile("<String ID='A'>" + sample("n", "1") + "</String><String/><String ID='C'>" +
                          sample("n", "2") + "</String>"));
    EXPECT_FALSE(loadRecordingFiles(FManager, FDir.path(), true, true));
    EXPECT_NE(FManager.definitions().get("A"), nullptr);
    EXPECT_EQ(FManager.definitions().get("C"), nullptr);
    EXPECT_EQ(FManager.getSampleCount("A"), 1u);
    EXPECT_EQ(FManager.getSampleCount("C"), 0u);
}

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
        writeText(FDir.file("lng.smp"), definitionsFile(root, "<String ID='A'>" + sample("n", "1") + "</String>"));
        Files::File file(FDir.file("lng.smp"));
        ASSERT_TRUE(file.open(false, false));
        EXPECT_FALSE(FManager.loadSamples(file));
        EXPECT_EQ(FManager.getSampleCount("A"), 0u);
    }
}

TEST_F(RecordingFilesTest, SamplesReadKeepTheNewestUnderTheLimitOnceEach)
{
    std::string strings = "<String ID='many'>";
    for (int i = 0; i < 30; ++i)
        strings += sample("i", std::to_string(i));
    strings += "</String><String ID='twice'>" + sample("n", "same") + sample("n", "same") +
               "<Sample><Variable Name='a' Value='first'/><Variable Name='a' Value='second'/><Variable Name='b'/></Sample>"
               "</String>";
    writeText(FDir.file("lng.smp"), samplesFile(strings));
    EXPECT_TRUE(loadRecordingFiles(FManager, FDir.path(), false, true));

    std::vector<std::string> newest;
    for (int i = 5; i < 30; ++i)
        newest.push_back(std::to_string(i));
    EXPECT_EQ(sampleValues("many", "i"), newest);
    ASSERT_EQ(FManager.getSampleCount("twice"), 2u);
    EXPECT_EQ(FManager.getSample("twice", 1)->variables(), (std::map<std::string, std::string>{{"a", "first"}}));

    const std::string text = FManager.samplesText();
    EXPECT_LT(text.find("Value=\"5\""), text.find("Value=\"29\""));
    EXPECT_EQ(text.find("Value=\"4\""), std::string::npos);
}

TEST_F(RecordingFilesTest, RecordedRequestsSurviveTheExitAndTheNextStart)
{
    FManager.FDefinitionEnabled = true;
    FManager.FSamplingEnabled = true;
    addLanguage(FManager, "en");
    ASSERT_TRUE(FManager.setLanguage("en"));
    Translation::VariableSet variables;
    variables.set("Drive", "sda & <b>");
    variables.set("Size", "1\n2");
    FManager.translate("Unknown/Id", &variables);
    FManager.translate("Plain", nullptr);
    ASSERT_TRUE(saveRecordingFiles(FManager, FDir.path(), true, true));

    Translation::TranslationManager next(nullptr);
    EXPECT_TRUE(loadRecordingFiles(next, FDir.path(), true, true));
    ASSERT_NE(next.definitions().get("Unknown/Id"), nullptr);
    EXPECT_EQ(next.definitions().get("Unknown/Id")->variables(), (std::set<std::string>{"Drive", "Size"}));
    ASSERT_NE(next.definitions().get("Plain"), nullptr);
    ASSERT_EQ(next.getSampleCount("Unknown/Id"), 1u);
    EXPECT_EQ(next.getSample("Unknown/Id", 0)->variables(), variables.variables());
    EXPECT_EQ(next.getSampleCount("Plain"), 0u);

    TestSupport::TempDir again;
    ASSERT_TRUE(saveRecordingFiles(next, again.path(), true, true));
    for (const std::string name : {"lng.def", "lng.smp"})
        EXPECT_EQ(readText(again.file(name)), readText(FDir.file(name))) << name;
    EXPECT_EQ(readText(FDir.file("lng.def")).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                                                   "<TranslationDefinition>\n",
                                                   0),
              0u);
}

TEST_F(RecordingFilesTest, SwitchesOffOrMissingFilesReadNothing)
{
    writeText(FDir.file("lng.def"), definitionsFile("TranslationDefinition", "<String ID='A'/>"));
    EXPECT_TRUE(loadRecordingFiles(FManager, FDir.path(), false, true));
    EXPECT_EQ(FManager.definitions().get("A"), nullptr);
    EXPECT_TRUE(loadRecordingFiles(FManager, FDir.file("missing"), true, true));

    // A FIFO would block the open: it is not read, and the start goes on.
    ASSERT_EQ(::mkfifo(FDir.file("lng.smp").c_str(), 0644), 0);
    EXPECT_FALSE(loadRecordingFiles(FManager, FDir.path(), false, true));
    EXPECT_TRUE(saveRecordingFiles(FManager, FDir.path(), false, false));
    EXPECT_EQ(readText(FDir.file("lng.def")), definitionsFile("TranslationDefinition", "<String ID='A'/>"));
}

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
    definitions.close();
    samples.close();
    EXPECT_EQ(readText(FDir.file("def")), FManager.definitionsText());
    EXPECT_EQ(readText(FDir.file("smp")), FManager.samplesText());
}

} // namespace
