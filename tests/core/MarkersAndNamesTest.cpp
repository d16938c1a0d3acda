#include "core/Markers.h"
#include "core/NetworkNames.h"
#include "core/StringUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

// Knows a few names; records nothing else.
Utils::MarkerResolver dictionary()
{
    static const std::map<std::string, std::string> known{{"x", "X-VALUE"}, {"", "EMPTY"}};
    return [](int, const std::string& inner) -> const char* {
        const auto found = known.find(inner);
        return found == known.end() ? nullptr : found->second.c_str();
    };
}

// Returns its input upper-cased, tagged with the kind for kinds other than 1.
Utils::MarkerResolver upperCasing()
{
    return [buffer = std::string()](int kind, const std::string& inner) mutable -> const char* {
        buffer = (kind == 1 ? "" : std::to_string(kind) + ":") + Utils::toUpperAscii(inner);
        return buffer.c_str();
    };
}

} // namespace

TEST(Markers, ExpandsAllowedMarkersInsideOut)
{
    const struct
    {
        const char* text;
        int flags;
        bool upper;
        const char* expected;
    } cases[] = {
        {"a $(x) b", 1, false, "a X-VALUE b"},
        {"$[x]", 1, false, "$[x]"},
        {"$(y)", 1, false, "<UNDEF:y>"},
        {"$()", 1, false, "EMPTY"},
        {"end $(x", 1, false, "end X-VALUE"},
        {"$", 1, false, "$"},
        {"$$(x)$", 1, false, "$X-VALUE$"},
        {"$(a$(b)c)", 1, true, "ABC"},
        {"$(a]b)", 3, true, "A]B"},
        {"$(a$[b)c]d)", 3, true, "A2:B)CD"}, // the nested marker is skipped whole
        {"$[a]${b}$(c)", 6, true, "2:A4:B$(c)"},
        {"$(a${b)", 5, true, "A4:B)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::expandMarkers(c.text, c.upper ? upperCasing() : dictionary(), c.flags), c.expected)
            << c.text;

    EXPECT_EQ(Utils::findMarkerEnd("a$(b)c)d", 0, 1, 1), 6u);
    EXPECT_EQ(Utils::findMarkerEnd("abc", 0, 1, 1), 3u);
    EXPECT_EQ(Utils::findMarkerEnd("$(a)$[b)]c)", 0, 1, 3), 10u);
}

TEST(Markers, DeepNestingStaysLinear)
{
    // Openers of the three kinds in turn, and the closers of the first `count`.
    const auto openersOf = [](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += i % 3 == 0 ? "$(" : i % 3 == 1 ? "$[" : "${";
        return text;
    };
    const auto closersOf = [](size_t count) {
        std::string text;
        for (size_t i = count; i-- > 0;)
            text += i % 3 == 0 ? ")" : i % 3 == 1 ? "]" : "}";
        return text;
    };
    constexpr size_t depth = 100000;
    const std::string openers = openersOf(depth);
    const std::string closers = closersOf(depth);

    // Counts what the resolver is handed: quadratic work shows as inner texts
    // whose sizes add up to far more than the text.
    size_t handed = 0;
    size_t calls = 0;
    const Utils::MarkerResolver counting = [&](int, const std::string& inner) -> const char* {
        handed += inner.size();
        ++calls;
        return "R";
    };
    for (const std::string& text : {openers, openers + "x" + closers, openers + "x"})
    {
        handed = 0;
        calls = 0;
        const std::string out = Utils::expandMarkers(text, counting, 7);
        EXPECT_EQ(calls, Utils::maximumMarkerDepth) << text.size();
        EXPECT_LE(handed, Utils::maximumMarkerDepth * text.size()) << text.size();
        EXPECT_EQ(out, "R");
        EXPECT_EQ(Utils::findMarkerEnd(text, 2, 1, 7), text.size() > 2 * depth + 1 ? text.size() - 1 : text.size());
    }

    // Past the depth limit the marker stays as written, closers included.
    const std::string deep =
        openersOf(Utils::maximumMarkerDepth + 1) + "x" + closersOf(Utils::maximumMarkerDepth + 1);
    std::string innermost;
    const std::string out = Utils::expandMarkers(
        deep,
        [&](int, const std::string& inner) -> const char* {
            if (innermost.empty())
                innermost = inner;
            return "R";
        },
        7);
    EXPECT_EQ(out, "R");
    EXPECT_EQ(innermost, openersOf(Utils::maximumMarkerDepth + 1).substr(2 * Utils::maximumMarkerDepth) + "x" +
                             closersOf(Utils::maximumMarkerDepth + 1).substr(0, 1));
}

TEST(NetworkNames, ChecksHostNames)
{
    const struct
    {
        const char* name;
        bool qualified;
        bool valid;
    } cases[] = {
        {"example.com", true, true},
        {"a.", true, true},
        {"my-host.example.com", true, true},
        {"localhost", true, false},
        {"-a.com", true, false},
        {"a.b1", true, false},
        {"", true, false},
        {"localhost", false, true},
        {"my-host.example.com", false, true},
        {"10host", false, true},
        {"host.1abc", false, false},
        {"a..b", false, false},
        {"a.", false, false},
        {"", false, false},
        {"h\xC3\xA4st", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::isValidHostName(c.name, c.qualified), c.valid) << c.name << " qualified=" << c.qualified;

    // A long name with a bad character at the end is refused at once.
    const std::string longName = std::string(100000, 'a') + "!";
    EXPECT_FALSE(Utils::isValidHostName(longName, false));
    EXPECT_FALSE(Utils::isValidHostName(longName, true));
    EXPECT_TRUE(Utils::isValidHostName(std::string(100000, 'a'), false));
}

TEST(NetworkNames, ChecksAddressesAndPorts)
{
    const struct
    {
        const char* text;
        bool v4;
        bool v6;
        bool valid;
    } cases[] = {
        {"192.168.0.1", true, false, true},
        {"256.1.1.1", true, false, false},
        {"1.2.3", true, false, false},
        {"1.2.3.-1", true, false, false},
        {"1.2.3.4294967297", true, false, false}, // would wrap to 1 in 32 bits
        {"1.2.3.4", false, false, false},
        {"1:2:3:4:5:6:7:8", false, true, true},
        {"fe80:0:0:0:0:0:abcd:FFFF", false, true, true},
        {"fe80::1", false, true, false},
        {"1:2:3:4::5:6:7:8", false, true, false},
        {":1:2:3:4:5:6:7:8", false, true, false},
        {"1:2:3:4:5:6:7:8:", false, true, false},
        {"1:2:3:4:5:6:7:12345", false, true, false},
        {"", false, true, false},
        {"", true, true, false},
        {"1:2:3:4:5:6:7:8", true, false, false},
        {"1:2:3:4:5:6:7:8", true, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::isValidIpAddress(c.text, c.v4, c.v6), c.valid) << c.text;

    const struct
    {
        std::string text;
        bool valid;
    } ports[] = {
        {"80", true}, {" 65535\t", true}, {"1", true}, {"0", false}, {"65536", false},
        {"8a", false}, {"", false}, {"   ", false}, {"-80", false}, {"99999999999999999999", false},
        {std::string("80\0" "1", 4), false},
    };
    for (const auto& p : ports)
        EXPECT_EQ(Utils::isValidPort(p.text), p.valid) << "'" << p.text << "'";
}
