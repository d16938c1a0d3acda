#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Translation
{

class Translation;
class VariableSet;

// One node of a parsed translated value. A token yields its text for the
// variables of one request; the reference points into the token, a variable
// set or the manager's ring of result texts, so callers copy or append it
// before they ask for anything else.
class Token
{
public:
    explicit Token(Translation* translation) : FTranslation(translation) {}
    virtual ~Token() = default;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    // `variables` is never null.
    virtual const std::string& text(const VariableSet* variables) const = 0;

    // The translation that parsed the token: references resolve there.
    Translation* FTranslation;
};

class TokenLiteral : public Token
{
public:
    TokenLiteral(Translation* translation, std::string text) : Token(translation), FText(std::move(text)) {}
    const std::string& text(const VariableSet* variables) const override;

    std::string FText;
};

// $(name): the value of a variable of the request, else of the global set.
class TokenVariable : public Token
{
public:
    TokenVariable(Translation* translation, std::unique_ptr<Token> content)
        : Token(translation), FContent(std::move(content))
    {
    }
    const std::string& text(const VariableSet* variables) const override;

    std::unique_ptr<Token> FContent;
};

// ${code}: the result of the Lua code.
class TokenCode : public Token
{
public:
    TokenCode(Translation* translation, std::unique_ptr<Token> content)
        : Token(translation), FContent(std::move(content))
    {
    }
    const std::string& text(const VariableSet* variables) const override;

    std::unique_ptr<Token> FContent;
};

// $[id]: the expansion of another string of the parsing translation.
class TokenStringID : public Token
{
public:
    TokenStringID(Translation* translation, std::unique_ptr<Token> content)
        : Token(translation), FContent(std::move(content))
    {
    }
    const std::string& text(const VariableSet* variables) const override;

    std::unique_ptr<Token> FContent;
};

class TokenContainer : public Token
{
public:
    TokenContainer(Translation* translation, std::vector<std::unique_ptr<Token>> children)
        : Token(translation), FChildren(std::move(children))
    {
    }
    const std::string& text(const VariableSet* variables) const override;

    std::vector<std::unique_ptr<Token>> FChildren;
};

// How deeply tokens may nest inside one value. The parser recurses once per
// level, and a language file is outside input.
constexpr int32_t maxTokenNesting = 64;

// Parses from `input` up to the byte `terminator` (NUL for a whole value).
// On success `end` points at the terminator; a token that is not closed, or
// nesting deeper than maxTokenNesting, gives null and a null `end`.
std::unique_ptr<Token> parseTokens(Translation* translation, const char* input, char terminator, const char*& end);

} // namespace Translation
