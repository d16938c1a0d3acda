/*
 * Splits a value into a tree of tokens in one left-to-right pass. parseLevel collects literal runs
 * up to its terminator and calls itself at each "$(", "${" or "$[" with the matching closer, and
 * makeToken wraps what that call returns. A failure gives null at every level above it, so one
 * unclosed token deep inside rejects the whole value.
 */
#include "translation/Token.h"

namespace Translation
{

namespace
{

char closerOf(char opener)
{
    switch (opener)
    {
    case '(':
        return ')';
    case '{':
        return '}';
    case '[':
        return ']';
    default:
        // NUL doubles as "no opener", so a "$" before another character stays literal text.
        return '\0';
    }
}

std::unique_ptr<Token> makeToken(Translation* translation, char opener, std::unique_ptr<Token> content)
{
    switch (opener)
    {
    case '(':
        return std::make_unique<TokenVariable>(translation, std::move(content));
    case '{':
        return std::make_unique<TokenCode>(translation, std::move(content));
    default:
        return std::make_unique<TokenStringID>(translation, std::move(content));
    }
}

std::unique_ptr<Token> parseLevel(Translation* translation, const char* input, char terminator, const char*& end,
                                  int32_t depth)
{
    end = nullptr;
    if (*input == terminator)
    {
        end = input;
        return std::make_unique<TokenLiteral>(translation, std::string());
    }

    std::vector<std::unique_ptr<Token>> tokens;
    const char* start = input;
    const auto flushLiteral = [&](const char* upTo) {
        if (upTo != start)
            tokens.push_back(std::make_unique<TokenLiteral>(translation, std::string(start, upTo)));
    };

    const char* p = input;
    for (;;)
    {
        // The text ended before the terminator. A terminator that is NUL itself is met before the
        // loop or at its end, not here.
        if (*p == '\0')
            return nullptr;
        const char closer = *p == '$' ? closerOf(p[1]) : '\0';
        if (closer != '\0')
        {
            // Depth counts the tokens already open: with the limit at 64, the 64th nested token
            // starts at depth 63 and is parsed, the 65th is refused.
            if (depth >= maxTokenNesting)
                return nullptr;
            flushLiteral(p);
            const char* innerEnd = nullptr;
            std::unique_ptr<Token> inner = parseLevel(translation, p + 2, closer, innerEnd, depth + 1);
            if (!inner)
                return nullptr;
            tokens.push_back(makeToken(translation, p[1], std::move(inner)));
            p = innerEnd + 1;
            start = p;
        }
        else
        {
            ++p;
        }
        if (*p == terminator)
        {
            flushLiteral(p);
            end = p;
            break;
        }
    }

    if (tokens.empty())
        return std::make_unique<TokenLiteral>(translation, std::string());
    // A lone token needs no container: "$(a)" gives just a TokenVariable, while "x$(a)y" gives a
    // container of three.
    if (tokens.size() == 1)
        return std::move(tokens.front());
    return std::make_unique<TokenContainer>(translation, std::move(tokens));
}

} // namespace

std::unique_ptr<Token> parseTokens(Translation* translation, const char* input, char terminator, const char*& end)
{
    return parseLevel(translation, input, terminator, end, 0);
}

} // namespace Translation
