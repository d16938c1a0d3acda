/*
 * Checks how TranslationManager records samples, the variable values a text was requested with,
 * and definitions, the variable names of each id. Samples come in through addSample or through
 * requests made while recording is switched on, and are read back by index with the oldest first.
 * The tests cover the merge of nested variable sets, the limit per id, equal samples, recording
 * along references, updateDefinitions and removal. The last test uses DefinitionSet without a
 * manager.
 */
#include "TranslationFixture.h"

#include <gtest/gtest.h>

using namespace Translation;
using TranslationTest::addLanguage;
using TranslationTest::addString;
using TranslationTest::ManagerTest;

namespace
{

using SamplesTest = ManagerTest;
using Variables = std::map<std::string, std::string>;

Variables sampleOf(const TranslationManager& manager, const std::string& id, uint32_t index)
{
    const VariableSet* sample = manager.getSample(id, index);
    return sample ? sample->variables() : Variables{{"<none>", ""}};
}

// The value goes in as an int, while the expectations compare it as text, so 7 is expected back as
// "7".
VariableSet numbered(int value)
{
    VariableSet set;
    set.set("N", value);
    return set;
}

// The sets are nested as request, empty, parent, grandparent, with the globals behind them all.
// For each name the nearest set wins: Model is "parent" and not "global", Bus is "SATA" and not
// "USB", and Version is found only among the globals.
TEST_F(SamplesTest, TheInnermostSetWinsTheMerge)
{
    Translation::Translation* en = selectLanguage();
    addString(*en, "Id", "$(Model)");
    FManager.FSamplingEnabled = true;
    FManager.FGlobalVariables.set("Model", "global");
    FManager.FGlobalVariables.set("Version", "1.0");
    auto grandparent = std::make_shared<VariableSet>();
    grandparent->set("Bus", "USB");
    auto parent = std::make_shared<VariableSet>(grandparent);
    parent->set("Model", "parent");
    parent->set("Bus", "SATA");
    // A level without variables in the middle of the chain must not cut off the sets behind it.
    auto empty = std::make_shared<VariableSet>(parent);
    VariableSet request(empty);
    request.set("Index", "3");

    EXPECT_EQ(FManager.translate("Id", &request), "parent");
    ASSERT_EQ(FManager.getSampleCount("Id"), 1u);
    EXPECT_EQ(sampleOf(FManager, "Id", 0),
              (Variables{{"Bus", "SATA"}, {"Index", "3"}, {"Model", "parent"}, {"Version", "1.0"}}));
    // The stored sample is flat: the merge has put all values into one set, which has no parent.
    EXPECT_EQ(FManager.getSample("Id", 0)->parent(), nullptr);
    EXPECT_EQ(FManager.getSample("Id", 1), nullptr);
    EXPECT_EQ(FManager.getSample("Other", 0), nullptr);
}

TEST_F(SamplesTest, TheLimitKeepsTheNewestDistinctSamples)
{
    struct LimitCase
    {
        int32_t limit;
        int added;
        uint32_t kept;
    };
    // A limit of 0 or below means no limit, so all 40 and all 30 samples stay. {25, 26, 25} is the
    // first count at which one has to go.
    const LimitCase cases[] = {{25, 25, 25}, {25, 26, 25}, {25, 40, 25}, {3, 5, 3}, {0, 40, 40}, {-1, 30, 30}};
    for (const LimitCase& c : cases)
    {
        TranslationManager manager(nullptr);
        manager.FSamplesPerString = c.limit;
        for (int i = 0; i < c.added; ++i)
        {
            const VariableSet sample = numbered(i);
            manager.addSample("Id", &sample);
            manager.addSample("Id", &sample); // an equal sample stays once
        }
        ASSERT_EQ(manager.getSampleCount("Id"), c.kept) << c.limit << " " << c.added;
        // With limit 25 and 40 added, the oldest kept is 40 - 25 = 15 and the newest is 39.
        EXPECT_EQ(sampleOf(manager, "Id", 0), (Variables{{"N", std::to_string(c.added - int(c.kept))}}));
        EXPECT_EQ(sampleOf(manager, "Id", c.kept - 1), (Variables{{"N", std::to_string(c.added - 1)}}));
    }
}

// The repeated sample is not next to its equal, so comparing with the newest one alone would not
// find it. Index 1 still holds 2: the repeat does not move the old sample to the end.
TEST_F(SamplesTest, AnEqualSampleFurtherBackIsKeptOnce)
{
    const VariableSet first = numbered(1);
    const VariableSet second = numbered(2);
    FManager.addSample("Id", &first);
    FManager.addSample("Id", &second);
    FManager.addSample("Id", &first);
    EXPECT_EQ(FManager.getSampleCount("Id"), 2u);
    EXPECT_EQ(sampleOf(FManager, "Id", 1), (Variables{{"N", "2"}}));
}

TEST_F(SamplesTest, RecordingTakesEveryRequestEvenForUnknownIds)
{
    Translation::Translation* en = selectLanguage();
    addString(*en, "Plain", "plain");
    addString(*en, "Outer", "$[Inner]");
    addString(*en, "Inner", "$(Model)");
    FManager.FDefinitionEnabled = true;
    FManager.FSamplingEnabled = true;

    // Without any variable: a definition, but no sample.
    EXPECT_EQ(text("Plain"), "plain");
    ASSERT_NE(FManager.definitions().get("Plain"), nullptr);
    EXPECT_TRUE(FManager.definitions().get("Plain")->variables().empty());
    EXPECT_EQ(FManager.getSampleCount("Plain"), 0u);

    auto parent = std::make_shared<VariableSet>();
    parent->set("Bus", "USB");
    VariableSet request(parent);
    request.set("Model", "Disk A");
    FManager.FGlobalVariables.set("Version", "1.0");
    // The id has no string in the language, so the text is only a marker, but the request is
    // recorded like any other.
    EXPECT_EQ(text("Missing", &request), "[UDS:Missing]");
    EXPECT_EQ(text("Outer", &request), "Disk A");

    // Inner was not requested directly. Its record comes from expanding the reference in Outer,
    // with the same variables.
    for (const char* id : {"Missing", "Outer", "Inner"})
    {
        const Definition* definition = FManager.definitions().get(id);
        ASSERT_NE(definition, nullptr) << id;
        // The request's names and its ancestors', not the globals every text sees.
        EXPECT_EQ(definition->variables(), (std::set<std::string>{"Bus", "Model"})) << id;
        EXPECT_EQ(sampleOf(FManager, id, 0), (Variables{{"Bus", "USB"}, {"Model", "Disk A"}, {"Version", "1.0"}}))
            << id;
    }
}

// updateDefinitions builds the definitions from the strings of both languages and the stored
// samples, with both recording switches off again afterwards.
TEST_F(SamplesTest, UpdateDefinitionsRecordsAgain)
{
    Translation::Translation* en = selectLanguage();
    Translation::Translation* de = addLanguage(FManager, "de");
    addString(*en, "Outer", "$[Inner] $(Model)");
    addString(*en, "Inner", "inner");
    addString(*de, "German", "deutsch");
    const VariableSet first = numbered(1);
    FManager.addSample("Outer", &first);
    FManager.addSample("Outer", &first);
    const VariableSet second = numbered(2);
    FManager.addSample("Outer", &second);
    VariableSet unused;
    unused.set("Kept", "yes");
    // No language has this id, yet its sample and a definition for it must survive the update.
    FManager.addSample("NoLongerAString", &unused);

    FManager.updateDefinitions();
    EXPECT_FALSE(FManager.FDefinitionEnabled);
    EXPECT_FALSE(FManager.FSamplingEnabled);

    std::set<std::string> ids;
    FManager.definitions().getIDs(ids);
    EXPECT_EQ(ids, (std::set<std::string>{"German", "Inner", "NoLongerAString", "Outer"}));
    // The names come from the samples, not from the text: Outer mentions Model, but its samples
    // only hold N.
    EXPECT_EQ(FManager.definitions().get("Outer")->variables(), std::set<std::string>{"N"});
    EXPECT_EQ(FManager.getSampleCount("Outer"), 2u);
    // Samples travel along references: Inner was expanded with Outer's.
    EXPECT_EQ(FManager.getSampleCount("Inner"), 2u);
    EXPECT_EQ(sampleOf(FManager, "NoLongerAString", 0), (Variables{{"Kept", "yes"}}));
    // German has no samples to expand it with, so it gets a definition and nothing more.
    EXPECT_EQ(FManager.getSampleCount("German"), 0u);
}

TEST_F(SamplesTest, RemoveStringForgetsItEverywhere)
{
    Translation::Translation* en = selectLanguage();
    Translation::Translation* de = addLanguage(FManager, "de");
    addString(*en, "Id", "en");
    addString(*de, "Id", "de");
    FManager.FDefinitionEnabled = true;
    const VariableSet sample = numbered(1);
    FManager.addSample("Id", &sample);
    // This request creates the definition, so that its absence after removeString means something.
    text("Id");

    FManager.removeString("Id");
    EXPECT_EQ(en->findString("Id"), nullptr);
    EXPECT_EQ(de->findString("Id"), nullptr);
    EXPECT_EQ(FManager.definitions().get("Id"), nullptr);
    EXPECT_EQ(FManager.getSampleCount("Id"), 0u);
}

// Adding an id again gives nullptr and leaves the first definition in place, so a caller that
// wants the existing one has to use get.
TEST(DefinitionSetTest, OneDefinitionPerIdAndEachNameOnce)
{
    DefinitionSet definitions;
    Definition* added = definitions.add("A");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(definitions.add("A"), nullptr);
    EXPECT_EQ(definitions.get("A"), added);
    added->addVariable("Model");
    added->addVariable("Model");
    added->addVariable("Bus");
    EXPECT_EQ(added->variables(), (std::set<std::string>{"Bus", "Model"}));
    EXPECT_EQ(added->id(), "A");

    definitions.add("B");
    // The stale entry shows that getIDs replaces the content of the set and does not add to it.
    std::set<std::string> ids{"stale"};
    definitions.getIDs(ids);
    EXPECT_EQ(ids, (std::set<std::string>{"A", "B"}));
    definitions.remove("A");
    // Removing an id that is not there changes nothing, and B is still listed below.
    definitions.remove("unknown");
    EXPECT_EQ(definitions.get("A"), nullptr);
    definitions.getIDs(ids);
    EXPECT_EQ(ids, std::set<std::string>{"B"});
}

} // namespace
