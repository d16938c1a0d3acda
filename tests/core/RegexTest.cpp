#include "core/Regex.h"
#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pcre.h>
#include <pthread.h>
#include <string>
#include <vector>

using Utils::Regex;
using Utils::RegexMatch;

TEST(Regex, MatchesAsTheOptionsSay)
{
    const struct
    {
        const char* pattern;
        bool caseSensitive;
        bool utf8;
        const char* subject;
        bool matches;
    } cases[] = {
        {"^[a-z0-9_]+[.]lng$", false, true, "de.lng", true},
        {"^[a-z0-9_]+[.]lng$", false, true, "EN_GB.LNG", true},
        {"^[a-z0-9_]+[.]lng$", false, true, "de.lng.bak", false},
        {"^[a-z0-9_]+[.]lng$", false, true, "de-at.lng", false},
        {"^[a-z0-9_]+[.]lng$", true, true, "EN_GB.LNG", false},
        {"^[a-z0-9_]+[.]lng$", true, true, "en_gb.lng", true},
        {"^.$", false, true, "\xC3\xA9", true},   // é is one character in UTF-8 mode
        {"^.$", false, false, "\xC3\xA9", false}, // and two bytes without it
        {"\xC3\xA9", false, true, "\xC3\x89", true}, // é against É, caseless
        {"\xC3\xA9", true, true, "\xC3\x89", false},
        {"", false, false, "anything", true},
    };
    for (const auto& c : cases)
    {
        Regex regex(c.pattern, c.caseSensitive, c.utf8);
        RegexMatch result;
        const std::string label = std::string(c.pattern) + " ~ " + c.subject;
        EXPECT_EQ(regex.match(c.subject, result), c.matches) << label;
        EXPECT_EQ(result.matched, c.matches) << label;
        EXPECT_EQ(result.errorCode, 0) << label;
        if (c.matches && std::string(c.pattern).find('(') == std::string::npos)
        {
            ASSERT_EQ(result.groups.size(), 1u) << label;
        }
    }
    RegexMatch whole;
    ASSERT_TRUE(Regex("^[a-z0-9_]+[.]lng$", false, true).match("EN_GB.LNG", whole));
    EXPECT_EQ(whole.groups, std::vector<std::string>{"EN_GB.LNG"});
}

TEST(Regex, BadPatternsFailToCompileAndNeverMatch)
{
    for (const std::string bad : {"[a-z", "(", "a{2,1}", "ab\\"})
    {
        Regex regex;
        EXPECT_FALSE(regex.compile(bad, false, true)) << bad;
        EXPECT_FALSE(regex.errorText.empty()) << bad;
        EXPECT_NE(regex.errorCode, 0) << bad;
        EXPECT_GE(regex.errorOffset, 0) << bad;
        EXPECT_LE(regex.errorOffset, int32_t(bad.size())) << bad;
        RegexMatch result;
        result.groups = {"stale"};
        EXPECT_FALSE(regex.match("a", result)) << bad;
        EXPECT_TRUE(result.groups.empty()) << bad;

        const std::string oldText = regex.errorText;
        EXPECT_TRUE(regex.compile("a", false, true));
        EXPECT_EQ(regex.errorCode, 0);
        EXPECT_EQ(regex.errorText, oldText) << "a success leaves the last message";
        EXPECT_TRUE(regex.match("a", result));
    }
}

TEST(Regex, GroupsThatTookNoPartAndTooManyGroups)
{
    RegexMatch result;
    ASSERT_TRUE(Regex("(x)?(b)", true, false).match("b", result));
    EXPECT_EQ(result.groups, (std::vector<std::string>{"b", "", "b"}));

    ASSERT_TRUE(Regex("a(b)?c", true, false).match("ac", result));
    EXPECT_EQ(result.groups, std::vector<std::string>{"ac"});

    std::string many;
    std::string subject;
    for (int i = 0; i < 120; ++i)
    {
        many += "(a)";
        subject += "a";
    }
    EXPECT_TRUE(Regex(many, true, false).match(subject, result));
    EXPECT_TRUE(result.groups.empty());
    EXPECT_FALSE(result.matched);
}

TEST(Regex, ANonUtf8SubjectFailsCleanlyInUtf8Mode)
{
    RegexMatch result;
    EXPECT_FALSE(Regex("^.*$", false, true).match("name\xFF.lng", result));
    EXPECT_EQ(result.errorCode, PCRE_ERROR_BADUTF8);
    EXPECT_FALSE(result.matched);
    EXPECT_TRUE(Regex("^.*$", false, false).match("name\xFF.lng", result)) << "bytes are fine without UTF-8 mode";
}

TEST(Regex, CopiesCompileTheirOwnPattern)
{
    auto source = std::make_unique<Regex>("^d(e)$", false, false);
    Regex copy(*source);
    Regex assigned;
    assigned = *source;
    source.reset();

    RegexMatch result;
    ASSERT_TRUE(copy.match("DE", result));
    EXPECT_EQ(result.groups, (std::vector<std::string>{"DE", "E"}));
    ASSERT_TRUE(assigned.match("de", result));

    Regex& same = assigned;
    assigned = same;
    EXPECT_TRUE(assigned.match("de", result));
    EXPECT_EQ(assigned.pattern, "^d(e)$");
}

// Patterns from the OEM data meet texts from devices: a match that would run
// away (deep recursion on the stack, or exponential backtracking) stops at
// PCRE's limits and counts as no match, with a warning naming the pattern.
TEST(Regex, RunawayMatchesStopAtTheLimitsAsNoMatch)
{
    const struct
    {
        const char* pattern;
        std::string subject;
        int error;
    } cases[] = {
        // Deep enough for the limit, shallow enough for the main thread's
        // stack without it: the 100000 below would end the whole run.
        {"(a|b)*c", std::string(5000, 'a'), PCRE_ERROR_RECURSIONLIMIT},
        {"^(a+)+$", std::string(40, 'a') + "!", PCRE_ERROR_MATCHLIMIT},
    };
    for (const auto& c : cases)
    {
        TestSupport::ScopedLogCapture capture;
        RegexMatch result;
        EXPECT_FALSE(Regex(c.pattern, false, false).match(c.subject, result)) << c.pattern;
        EXPECT_FALSE(result.matched) << c.pattern;
        EXPECT_EQ(result.errorCode, c.error) << c.pattern;
        ASSERT_EQ(capture.lines().size(), 1u) << c.pattern;
        EXPECT_EQ(capture.lines()[0].level, Log::levWarning);
        EXPECT_NE(capture.lines()[0].message.find(std::string("pattern '") + c.pattern + "'"), std::string::npos)
            << capture.lines()[0].message;
        EXPECT_NE(capture.lines()[0].message.find(std::to_string(c.subject.size()) + " bytes"), std::string::npos)
            << capture.lines()[0].message;
    }
    // Below the limits the same patterns still find what is there.
    RegexMatch result;
    EXPECT_TRUE(Regex("(a|b)*c", false, false).match(std::string(500, 'a') + "c", result));
    EXPECT_TRUE(result.matched);
}

namespace
{

// The recursion limit is what keeps the stack whole, so it has to hold on a
// thread with a small stack too: the match runs in a child process (a crash
// there fails the test instead of ending the run), on a thread of 4 MB.
void* matchOnSmallStack(void*)
{
    TestSupport::ScopedLogCapture capture;
    RegexMatch result;
    const bool found = Regex("(a|b)*c", false, false).match(std::string(100000, 'a'), result);
    std::fprintf(stderr, "found=%d error=%d lines=%zu\n", found ? 1 : 0, result.errorCode, capture.lines().size());
    return nullptr;
}

void runOnSmallStack()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 4u << 20);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, matchOnSmallStack, nullptr) != 0)
        std::_Exit(2);
    pthread_join(thread, nullptr);
    std::_Exit(0);
}

} // namespace

TEST(RegexDeathTest, DeepRecursionKeepsASmallStackWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runOnSmallStack(), ::testing::ExitedWithCode(0),
                "found=0 error=" + std::to_string(PCRE_ERROR_RECURSIONLIMIT) + " lines=1");
}
