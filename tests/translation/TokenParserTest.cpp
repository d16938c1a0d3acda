/*
 * Checks what parseTokens makes of a text: the tree of tokens, the limit on nesting, and where the
 * end pointer is left. shape() writes a tree as one string, so a table row can state the whole
 * expected result, while depthOf() reduces a tree to a number for inputs far too long to spell out
 * that way. The end pointer is expected to be null after a failure and to stand on the terminator
 * after a success.
 */
#include "translation/Token.h"

#include "TranslationFixture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>

using namespace Translation;

namespace
{

// The tree in a compact form: L(text), V(...), C(...), S(...) and [a,b].
std::string shape(const Token* token)
{
    if (!token)
        return "null";
    if (const auto* literal = dynamic_cast<const TokenLiteral*>(token))
        return "L(" + literal->FText + ")";
    if (const auto* variable = dynamic_cast<const TokenVariable*>(token))
        return "V(" + shape(variable->FContent.get()) + ")";
    if (const auto* code = dynamic_cast<const TokenCode*>(token))
        return "C(" + shape(code->FContent.get()) + ")";
    if (const auto* reference = dynamic_cast<const TokenStringID*>(token))
        return "S(" + shape(reference->FContent.get()) + ")";
    // Relies on the token being a container once the four other kinds are ruled out, so a new kind
    // of token needs its own branch above.
    const auto& children = dynamic_cast<const TokenContainer*>(token)->FChildren;
    std::string text = "[";
    // The text is longer than "[" from the second child on, so only those get a comma: two
    // literals a and b give [L(a),L(b)].
    for (const auto& child : children)
        text += (text.size() > 1 ? "," : "") + shape(child.get());
    return text + "]";
}

struct ParseCase
{
    std::string value;
    std::string tree; // "null" when the value does not parse
};

// Builds openers, then x, then closers: "$(" and ")" with 2 levels give "$($(x))".
std::string nested(const std::string& opener, const std::string& closer, int levels)
{
    std::string value;
    for (int i = 0; i < levels; ++i)
        value += opener;
    value += "x";
    for (int i = 0; i < levels; ++i)
        value += closer;
    return value;
}

TEST(TokenParserTest, ValuesParseIntoTheirTrees)
{
    const ParseCase cases[] = {
        {"Disk $(Index) of $(Count)", "[L(Disk ),V(L(Index)),L( of ),V(L(Count))]"},
        {"plain text without tokens", "L(plain text without tokens)"},
        {"", "L()"},
        {"$(Name$(Index))", "V([L(Name),V(L(Index))])"},
        {"$[Report.$(Kind)]", "S([L(Report.),V(L(Kind))])"},
        {"$ and $$ and $x and a)b and 100% and (x)", "L($ and $$ and $x and a)b and 100% and (x))"},
        {"$$(a)", "[L($),V(L(a))]"},
        {"$(a}b)", "V(L(a}b))"},
        {"$(a(b))", "[V(L(a(b)),L())]"},
        {"${return 1}", "C(L(return 1))"},
        {"${return {1}}", "[C(L(return {1)),L(})]"},
        {"$()", "V(L())"},
        {"a$", "L(a$)"},
        {"$[x]$", "[S(L(x)),L($)]"},
        // Not closed: the whole value fails.
        {"$(Name", "null"},
        {"a ${return 1", "null"},
        {"ok $[a $(b) ]", "[L(ok ),S([L(a ),V(L(b)),L( )])]"},
        {"$[a $(b ]", "null"},
    };
    for (const ParseCase& c : cases)
    {
        // Neither null nor an address inside the value, so both checks of end below prove that the
        // parser has set it.
        const char* end = reinterpret_cast<const char*>(1);
        std::unique_ptr<Token> tokens = parseTokens(nullptr, c.value.c_str(), '\0', end);
        if (c.tree == "null")
        {
            EXPECT_FALSE(tokens) << c.value;
            EXPECT_EQ(end, nullptr) << c.value;
            continue;
        }
        EXPECT_EQ(shape(tokens.get()), c.tree) << c.value;
        // The whole value was consumed, as end stands on the closing NUL.
        EXPECT_EQ(end, c.value.c_str() + c.value.size()) << c.value;
    }
}

// How many tokens are nested at the deepest point.
int depthOf(const Token* token)
{
    if (const auto* variable = dynamic_cast<const TokenVariable*>(token))
        return 1 + depthOf(variable->FContent.get());
    if (const auto* code = dynamic_cast<const TokenCode*>(token))
        return 1 + depthOf(code->FContent.get());
    if (const auto* reference = dynamic_cast<const TokenStringID*>(token))
        return 1 + depthOf(reference->FContent.get());
    // A container adds no level of its own and a literal counts 0, so the result is the longest
    // chain of variable, code and string tokens.
    int deepest = 0;
    if (const auto* container = dynamic_cast<const TokenContainer*>(token))
        for (const auto& child : container->FChildren)
            deepest = std::max(deepest, depthOf(child.get()));
    return deepest;
}

TEST(TokenParserTest, NestingIsBounded)
{
    struct NestingCase
    {
        std::string value;
        int depth; // -1: does not parse
    };
    // Three kinds inside each other: string, code, variable, hence depth 3 when parsed alone.
    // After "$(" its only ")" closes the inner variable, so the outer one stays open and the value
    // fails.
    const std::string mixed = "$[a${b$(c)}]";
    const NestingCase cases[] = {
        {nested("$(", ")", maxTokenNesting), maxTokenNesting},
        {nested("$[", "]", maxTokenNesting), maxTokenNesting},
        {"y" + nested("${", "}", maxTokenNesting - 1) + "z", maxTokenNesting - 1},
        {nested("$(", ")", maxTokenNesting + 1), -1},
        {"$[" + nested("${", "}", maxTokenNesting) + "]", -1},
        // Deep enough to overflow the stack of a parser without a bound.
        {nested("$(", ")", 100'000), -1},
        {std::string(100'000, '$') + "(" + mixed, -1},
        {mixed, 3},
    };
    for (const NestingCase& c : cases)
    {
        const char* end = nullptr;
        std::unique_ptr<Token> tokens = parseTokens(nullptr, c.value.c_str(), '\0', end);
        if (c.depth < 0)
        {
            // Cut to 40 characters, as the longest value has 300,001.
            EXPECT_FALSE(tokens) << c.value.substr(0, 40);
            EXPECT_EQ(end, nullptr);
            continue;
        }
        ASSERT_TRUE(tokens) << c.value.substr(0, 40);
        EXPECT_EQ(depthOf(tokens.get()), c.depth);
    }
}

TEST(TokenParserTest, ParsingStopsAtTheTerminator)
{
    const std::string value = "a$(b)c]rest";
    const char* end = nullptr;
    std::unique_ptr<Token> tokens = parseTokens(nullptr, value.c_str(), ']', end);
    EXPECT_EQ(shape(tokens.get()), "[L(a),V(L(b)),L(c)]");
    // Index 6 is the "]" itself: the parser stops on the terminator and does not step over it.
    EXPECT_EQ(end, value.c_str() + 6);

    // Starting on the terminator is no failure: it yields an empty literal and end does not move.
    tokens = parseTokens(nullptr, value.c_str() + 6, ']', end);
    EXPECT_EQ(shape(tokens.get()), "L()");
    EXPECT_EQ(end, value.c_str() + 6);
}

} // namespace
