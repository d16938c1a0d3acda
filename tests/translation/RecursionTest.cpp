#include "TranslationFixture.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ProcessThreads.h"

#include <functional>
#include <pthread.h>
#include <gtest/gtest.h>

using namespace Translation;
using TranslationTest::addLanguage;
using TranslationTest::addString;
using TranslationTest::ManagerTest;
using TestSupport::ScopedLogCapture;

namespace
{

using RecursionTest = ManagerTest;

const std::string selfReference = "[RECURSION ERROR #1]";
const std::string tooDeep = "[RECURSION ERROR #2]";

// S0 = $[S1], S1 = $[S2], ... and the last one a plain text.
void addChain(Translation::Translation& translation, int count)
{
    for (int i = 0; i + 1 < count; ++i)
        addString(translation, "S" + std::to_string(i), "$[S" + std::to_string(i + 1) + "]");
    addString(translation, "S" + std::to_string(count - 1), "end");
}

// Runs `work` on a thread whose stack holds only `bytes`.
void runOnSmallStack(size_t bytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

int warningsIn(const ScopedLogCapture& log)
{
    int count = 0;
    for (const auto& line : log.lines())
        if (line.level == Log::levWarning)
            ++count;
    return count;
}

TEST_F(RecursionTest, SelfReferencesGiveTheFirstMarker)
{
    Translation::Translation* en = selectLanguage();
    addString(*en, "A", "$[A]");
    addString(*en, "X", "x$[Y]");
    addString(*en, "Y", "$[X]");
    addString(*en, "Twice", "$[A] and $[A]");

    EXPECT_EQ(text("A"), selfReference);
    EXPECT_EQ(text("X"), "x" + selfReference);
    EXPECT_EQ(text("Twice"), selfReference + " and " + selfReference);
    // The guard is empty again after every way out.
    EXPECT_TRUE(en->FCallStackIDs.empty());
}

TEST_F(RecursionTest, FiftyOneIdsExpandAndTheFiftySecondIsRefused)
{
    Translation::Translation* en = selectLanguage();
    addChain(*en, 51);
    EXPECT_EQ(text("S0"), "end");

    addChain(*en, 52);
    EXPECT_EQ(text("S0"), tooDeep);
    EXPECT_EQ(text("S1"), "end");
    EXPECT_TRUE(en->FCallStackIDs.empty());
}

TEST_F(RecursionTest, DoublingChainEndsQuicklyWithTheMarker)
{
    // D0 = $[D1]$[D1], ... 40 deep: 2^40 expansions without a bound.
    Translation::Translation* en = selectLanguage();
    for (int i = 0; i < 40; ++i)
        addString(*en, "D" + std::to_string(i), "$[D" + std::to_string(i + 1) + "]$[D" + std::to_string(i + 1) + "]");
    addString(*en, "D40", "ab");

    ScopedLogCapture log;
    // In this thread's processor time, which a busy machine does not stretch.
    const double started = TestSupport::threadCpuMilliseconds();
    const std::string result = text("D0");
    EXPECT_LT(TestSupport::threadCpuMilliseconds() - started, 20000.0);
    EXPECT_NE(result.find(tooDeep), std::string::npos);
    EXPECT_LE(result.size(), ExpansionBudget::maxOutputBytes);
    EXPECT_EQ(warningsIn(log), 1);
    EXPECT_TRUE(log.contains("ID=D0"));

    // Within its bounds the next request expands fully again.
    addString(*en, "Small", "$[D36]");
    std::string sixteenCopies;
    for (int i = 0; i < 16; ++i)
        sixteenCopies += "ab";
    EXPECT_EQ(text("Small"), sixteenCopies);
}

TEST_F(RecursionTest, TextStopsGrowingAtTheOutputBound)
{
    Translation::Translation* en = selectLanguage();
    addString(*en, "Big", "$(Block)$(Block)$(Block)$(Block)");
    addString(*en, "Many", "$[Big]$[Big]$[Big]$[Big]$[Big]$[Big]$[Big]$[Big]$[Big]$[Big]");
    VariableSet variables;
    variables.set("Block", std::string(1024 * 1024, 'b'));

    ScopedLogCapture log;
    const std::string result = text("Many", &variables);
    EXPECT_LE(result.size(), ExpansionBudget::maxOutputBytes);
    EXPECT_GE(result.size(), 4u * 1024 * 1024);
    EXPECT_EQ(warningsIn(log), 1);
}

TEST_F(RecursionTest, NestingAcrossTranslationsIsBounded)
{
    // Without the bound the chain below needs several MiB of stack in an
    // AddressSanitizer build; with it, one MiB is plenty (Lua levels too).
    // Forty translations, each the parent of the one before, each with a
    // chain of 50 ids that ends in the next one's chain: 2,000 ids deep,
    // each translation's guard sees only its own 50. The first ten go
    // through Lua.
    constexpr int languages = 40;
    constexpr int perLanguage = 50;
    std::vector<Translation::Translation*> chain;
    for (int l = 0; l < languages; ++l)
        chain.push_back(addLanguage(FManager, "l" + std::to_string(l),
                                    l + 1 < languages ? "l" + std::to_string(l + 1) : ""));
    for (int l = 0; l < languages; ++l)
        for (int i = 0; i < perLanguage; ++i)
        {
            const int n = l * perLanguage + i;
            const std::string next = "N" + std::to_string(n + 1);
            addString(*chain[l], "N" + std::to_string(n),
                      l == 0 && i < 10 ? "<${return expand('" + next + "')}>" : "<$[" + next + "]>");
        }
    addString(*chain.back(), "N" + std::to_string(languages * perLanguage), "end");
    ASSERT_TRUE(FManager.setLanguage("l0"));

    ScopedLogCapture log;
    std::string result;
    runOnSmallStack(1024 * 1024, [&] { result = text("N0"); });
    EXPECT_NE(result.find(tooDeep), std::string::npos);
    EXPECT_EQ(result.find("end"), std::string::npos);
    EXPECT_EQ(warningsIn(log), 1);

    // A shorter part of the same chain stays within the bound.
    EXPECT_NE(text("N" + std::to_string(languages * perLanguage - 100)).find("end"), std::string::npos);
    for (Translation::Translation* translation : chain)
        EXPECT_TRUE(translation->FCallStackIDs.empty());
}

TEST_F(RecursionTest, ParentLoopsEnd)
{
    Translation::Translation* self = addLanguage(FManager, "aa", "aa");
    Translation::Translation* one = addLanguage(FManager, "bb", "cc");
    Translation::Translation* other = addLanguage(FManager, "cc", "bb");
    addString(*self, "Own", "own");
    addString(*other, "Inherited", "from cc");

    ASSERT_TRUE(FManager.setLanguage("aa"));
    EXPECT_FALSE(self->hasString("Missing"));
    EXPECT_EQ(self->lookupString("Missing"), nullptr);
    EXPECT_EQ(text("Own"), "own");
    EXPECT_EQ(text("Missing"), "[UDS:Missing]");

    ASSERT_TRUE(FManager.setLanguage("bb"));
    EXPECT_EQ(text("Inherited"), "from cc");
    EXPECT_FALSE(one->hasString("Missing"));
    EXPECT_EQ(text("Missing"), "[UDS:Missing]");
}

TEST_F(RecursionTest, LuaExpandOfTheIdBeingExpanded)
{
    Translation::Translation* en = selectLanguage();
    addString(*en, "A", "a${return expand('A')}");
    EXPECT_EQ(text("A"), "a" + selfReference);
    EXPECT_TRUE(en->FCallStackIDs.empty());
}

} // namespace
