#include "core/Regex.h"

#include <gtest/gtest.h>

#include <memory>
#include <pcre.h>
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
