#include "core/CPPTypeName.h"

#include "core/Log.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Utils
{
namespace
{

// The parser's error lines describe the parser, and describing it asks a
// parser for its type name. Only the outermost parser on a thread reports, so
// a name that fails inside such a line cannot start an endless chain.
thread_local bool tReporting = false;

class ReportGuard
{
public:
    ReportGuard() : FActive(!tReporting) { tReporting = true; }
    ~ReportGuard()
    {
        if (FActive)
            tReporting = false;
    }
    ReportGuard(const ReportGuard&) = delete;
    ReportGuard& operator=(const ReportGuard&) = delete;
    bool active() const { return FActive; }

private:
    bool FActive;
};

#define KIV_TYPENAME_ERROR(function) \
    if (const ReportGuard reportGuard_; reportGuard_.active()) LOG_OBJECT(Log::levError, function)

#define KIV_TYPENAME_GLOBAL_ERROR(function) \
    if (const ReportGuard reportGuard_; reportGuard_.active()) LOG_GLOBAL(Log::levError, function)

const std::set<std::string>& callingConventions()
{
    static const std::set<std::string> words{"__cdecl"};
    return words;
}

const std::set<std::string>& classKeys()
{
    static const std::set<std::string> words{"class", "struct", "enum"};
    return words;
}

const std::set<std::string>& qualifiers()
{
    static const std::set<std::string> words{"const", "volatile"};
    return words;
}

// Template arguments that are left out when they come last.
const std::set<std::string>& defaultArgumentNames()
{
    static const std::set<std::string> names{"allocator", "char_traits", "less"};
    return names;
}

struct Replacement
{
    std::string FName;
    std::string FArguments;
    std::string FReplacement;
};

const std::vector<Replacement>& replacements()
{
    static const std::vector<Replacement> table{
        {"basic_string", "<char>", "string"},
        {"basic_string", "<wchar_t>", "wstring"},
        {"basic_stringstream", "<char>", "stringstream"},
        {"basic_stringstream", "<wchar_t>", "wstringstream"},
    };
    return table;
}

// Splits a type name into tokens, builds the tree of its brackets, takes out
// scopes and default template arguments, and prints the tree again.
class CPPTypeName
{
public:
    enum ECharType
    {
        ctName = 0,
        ctBlank = 1,
        ctQuoteOpen = 2,
        ctQuoteClose = 3,
        ctParenOpen = 4,
        ctParenClose = 5,
        ctAngleOpen = 6,
        ctAngleClose = 7,
        ctBracketOpen = 8,
        ctBracketClose = 9,
        ctComma = 10,
        ctAmpersand = 11,
        ctAsterisk = 12,
        ctColon = 13,
    };

    enum ETokenType
    {
        ttCallingConvention = 0,
        ttClassKey = 1,
        ttQualifier = 2,
        ttName = 3,
        ttQuotedName = 4,
        ttComma = 5,
        ttReference = 6,
        ttPointer = 7,
        ttScope = 8,
        ttOpen = 9,
        ttClose = 10,
        ttNone = 11,
    };

    struct Token
    {
        ETokenType FType;
        std::string FText;
    };

    // A leaf holds one token; a bracket node holds its opening and closing
    // tokens and everything between them.
    struct ParseNode
    {
        bool FBracket = false;
        ETokenType FOpenType = ttNone;
        std::string FOpenText;
        ETokenType FCloseType = ttNone;
        std::string FCloseText;
        std::vector<std::unique_ptr<ParseNode>> FChildren;

        std::string toString() const;
    };

    explicit CPPTypeName(const std::string& name);

    const std::string& reducedName() const { return FReducedName; }

    void describe(ObjectDescriber& d) const
    {
        d.field("FOriginalName", FOriginalName);
        d.field("FCurrentTokenValue", FCurrentTokenValue);
        d.field("FReducedName", FReducedName);
    }

    static ECharType charType(char c);

private:
    bool buildTokenList();
    bool closeCurrentToken();
    bool recursiveBuildParseNode(ParseNode& node, size_t& position);
    static bool removeScopes(ParseNode& node);
    static bool reduceTemplates(ParseNode& node);

    std::string FOriginalName;
    std::string FCurrentTokenValue;
    std::string FReducedName;
    std::vector<Token> FTokens;
    ParseNode FRoot;
};

// Word-like tokens need a blank between two neighbours when printed.
bool isWordLike(CPPTypeName::ETokenType type)
{
    switch (type)
    {
    case CPPTypeName::ttCallingConvention:
    case CPPTypeName::ttQualifier:
    case CPPTypeName::ttName:
    case CPPTypeName::ttQuotedName:
    case CPPTypeName::ttReference:
        return true;
    default:
        return false;
    }
}

bool isMatchedOpenClose(const std::string& open, const std::string& close)
{
    const int closeType = close.empty() ? -1 : CPPTypeName::charType(close[0]);
    switch (open.empty() ? -1 : CPPTypeName::charType(open[0]))
    {
    case CPPTypeName::ctQuoteOpen:
        return closeType == CPPTypeName::ctQuoteClose;
    case CPPTypeName::ctParenOpen:
        return closeType == CPPTypeName::ctParenClose;
    case CPPTypeName::ctAngleOpen:
        return closeType == CPPTypeName::ctAngleClose;
    case CPPTypeName::ctBracketOpen:
        return closeType == CPPTypeName::ctBracketClose;
    default:
        KIV_TYPENAME_GLOBAL_ERROR("Utils::isMatchedOpenClose") << open << " is not an open token";
        return false;
    }
}

CPPTypeName::ECharType CPPTypeName::charType(char c)
{
    switch (c)
    {
    case ' ': return ctBlank;
    case '`': return ctQuoteOpen;
    case '\'': return ctQuoteClose;
    case '(': return ctParenOpen;
    case ')': return ctParenClose;
    case '<': return ctAngleOpen;
    case '>': return ctAngleClose;
    case '[': return ctBracketOpen;
    case ']': return ctBracketClose;
    case ',': return ctComma;
    case '&': return ctAmpersand;
    case '*': return ctAsterisk;
    case ':': return ctColon;
    default: return ctName;
    }
}

std::string CPPTypeName::ParseNode::toString() const
{
    if (!FBracket)
        return FOpenText;
    std::string text = FOpenText;
    const ParseNode* previous = nullptr;
    for (const auto& child : FChildren)
    {
        if (previous && !previous->FBracket && !child->FBracket && isWordLike(previous->FOpenType) &&
            isWordLike(child->FOpenType))
            text += ' ';
        text += child->toString();
        previous = child.get();
    }
    return text + FCloseText;
}

CPPTypeName::CPPTypeName(const std::string& name) : FOriginalName(name)
{
    bool parsed = false;
    if (buildTokenList())
    {
        FRoot.FBracket = true;
        FRoot.FOpenType = ttNone;
        size_t position = 0;
        parsed = recursiveBuildParseNode(FRoot, position) && position == FTokens.size() && removeScopes(FRoot) &&
                 reduceTemplates(FRoot);
    }
    FReducedName = parsed ? FRoot.toString() : FOriginalName;
}

bool CPPTypeName::buildTokenList()
{
    enum EState
    {
        stNone,
        stName,
        stQuote
    } state = stNone;
    int quoteDepth = 0;
    const size_t length = FOriginalName.size();

    // The position after the last character reads as a blank, which ends a last token.
    for (size_t position = 0; position <= length; ++position)
    {
        const char c = position < length ? FOriginalName[position] : ' ';
        const ECharType type = charType(c);
        switch (type)
        {
        case ctName:
            FCurrentTokenValue += c;
            if (state == stNone)
                state = stName;
            break;

        case ctBlank:
            if (state == stQuote)
                FCurrentTokenValue += c;
            else if (state == stName)
            {
                if (!closeCurrentToken())
                    return false;
                state = stNone;
            }
            break;

        case ctQuoteOpen:
            if (state == stQuote)
                ++quoteDepth; // nested quotes collapse into the outer one
            else
            {
                FCurrentTokenValue += c;
                if (state == stNone) // inside a name it is part of the name
                {
                    state = stQuote;
                    quoteDepth = 1;
                }
            }
            break;

        case ctQuoteClose:
            if (state != stQuote)
            {
                KIV_TYPENAME_ERROR("Utils::CPPTypeName::buildTokenList")
                    << "Unexpected quote close at " << static_cast<unsigned>(position);
                return false;
            }
            if (--quoteDepth == 0)
            {
                FCurrentTokenValue += c;
                if (!closeCurrentToken())
                    return false;
                state = stNone;
            }
            break;

        case ctColon:
            if (state == stQuote)
            {
                FCurrentTokenValue += c;
                break;
            }
            if (state == stName)
            {
                if (!closeCurrentToken())
                    return false;
                state = stNone;
            }
            if (position + 1 < length && FOriginalName[position + 1] == ':')
            {
                FCurrentTokenValue = "::";
                if (!closeCurrentToken())
                    return false;
                ++position;
            }
            else if (position + 1 == length)
            {
                KIV_TYPENAME_ERROR("Utils::CPPTypeName::buildTokenList") << "Ends with single colon";
                return false;
            }
            else
            {
                KIV_TYPENAME_ERROR("Utils::CPPTypeName::buildTokenList")
                    << "Single colon at " << static_cast<unsigned>(position);
                return false;
            }
            break;

        case ctParenOpen:
        case ctParenClose:
        case ctAngleOpen:
        case ctAngleClose:
        case ctBracketOpen:
        case ctBracketClose:
        case ctComma:
        case ctAmpersand:
        case ctAsterisk:
            if (state == stQuote)
            {
                FCurrentTokenValue += c;
                break;
            }
            if (state == stName && !closeCurrentToken())
                return false;
            state = stNone;
            FCurrentTokenValue = c;
            if (!closeCurrentToken())
                return false;
            break;

        default:
            KIV_TYPENAME_ERROR("Utils::CPPTypeName::buildTokenList") << "Unhandled chartype " << static_cast<int>(type);
            return false;
        }
    }
    // A quote still open here is left out of the list.
    return true;
}

bool CPPTypeName::closeCurrentToken()
{
    const std::string& text = FCurrentTokenValue;
    const ECharType first = text.empty() ? ctBlank : charType(text[0]);
    switch (first)
    {
    case ctName:
        if (callingConventions().count(text) == 0 && classKeys().count(text) == 0)
            FTokens.push_back({qualifiers().count(text) ? ttQualifier : ttName, text});
        break;
    case ctQuoteOpen: FTokens.push_back({ttQuotedName, text}); break;
    case ctParenOpen:
    case ctAngleOpen:
    case ctBracketOpen: FTokens.push_back({ttOpen, text}); break;
    case ctParenClose:
    case ctAngleClose:
    case ctBracketClose: FTokens.push_back({ttClose, text}); break;
    case ctComma: FTokens.push_back({ttComma, text}); break;
    case ctAmpersand: FTokens.push_back({ttReference, text}); break;
    case ctAsterisk: FTokens.push_back({ttPointer, text}); break;
    case ctColon: FTokens.push_back({ttScope, text}); break;
    default:
        KIV_TYPENAME_ERROR("Utils::CPPTypeName::closeCurrentToken")
            << "Token '" << text << "' starts with unexpected character type " << static_cast<int>(first);
        FCurrentTokenValue.clear();
        return false;
    }
    FCurrentTokenValue.clear();
    return true;
}

bool CPPTypeName::recursiveBuildParseNode(ParseNode& node, size_t& position)
{
    while (position < FTokens.size())
    {
        const Token& token = FTokens[position];
        if (token.FType == ttOpen)
        {
            auto bracket = std::make_unique<ParseNode>();
            bracket->FBracket = true;
            bracket->FOpenType = token.FType;
            bracket->FOpenText = token.FText;
            ++position;
            if (!recursiveBuildParseNode(*bracket, position))
                return false;
            if (position >= FTokens.size())
                return false; // the name ends inside the bracket
            bracket->FCloseType = FTokens[position].FType;
            bracket->FCloseText = FTokens[position].FText;
            node.FChildren.push_back(std::move(bracket));
            ++position;
        }
        else if (token.FType == ttClose)
        {
            if (isMatchedOpenClose(node.FOpenText, token.FText))
                return true; // the caller takes the close token
            KIV_TYPENAME_ERROR("Utils::CPPTypeName::recursiveBuildParseNode")
                << "Unexpected close " << token.FText << " for open " << node.FOpenText;
            return false;
        }
        else
        {
            auto leaf = std::make_unique<ParseNode>();
            leaf->FOpenType = token.FType;
            leaf->FOpenText = token.FText;
            node.FChildren.push_back(std::move(leaf));
            ++position;
        }
    }
    return true;
}

bool CPPTypeName::removeScopes(ParseNode& node)
{
    auto& children = node.FChildren;
    for (size_t i = 0; i < children.size();)
    {
        const ParseNode& child = *children[i];
        if (child.FBracket)
        {
            if (!removeScopes(*children[i]))
                return false;
            ++i;
        }
        else if (child.FOpenType == ttCallingConvention || child.FOpenType == ttClassKey)
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        else if ((child.FOpenType == ttName || child.FOpenType == ttQuotedName) && i + 1 < children.size() &&
                 !children[i + 1]->FBracket && children[i + 1]->FOpenType == ttScope)
        {
            // Same index again: a::b::c loses every qualifier.
            const auto first = children.begin() + static_cast<std::ptrdiff_t>(i);
            children.erase(first, first + 2);
        }
        else
            ++i;
    }
    return true;
}

bool CPPTypeName::reduceTemplates(ParseNode& node)
{
    if (!node.FBracket)
        return true;
    auto& children = node.FChildren;
    for (auto& child : children)
        if (!reduceTemplates(*child))
            return false;

    // Trailing default arguments go, one comma, name and argument list at a
    // time; the first argument always stays.
    if (node.FOpenText == "<")
        while (children.size() > 3 && children[children.size() - 3]->FOpenText == "," &&
               defaultArgumentNames().count(children[children.size() - 2]->FOpenText) != 0)
            children.resize(children.size() - 3);

    size_t m = children.size();
    while (m > 1)
    {
        ParseNode& name = *children[m - 2];
        const Replacement* found = nullptr;
        if (!name.FBracket)
        {
            const std::string arguments = children[m - 1]->toString();
            for (const auto& replacement : replacements())
                if (replacement.FName == name.FOpenText && replacement.FArguments == arguments)
                    found = &replacement;
        }
        if (found)
        {
            name.FOpenText = found->FReplacement;
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(m - 1));
            m -= 2;
        }
        else
            --m;
    }
    return true;
}

#undef KIV_TYPENAME_ERROR
#undef KIV_TYPENAME_GLOBAL_ERROR

// g++ writes "(anonymous namespace)" where the parser expects the quoted form,
// which it drops together with its scope.
void quoteAnonymousNamespaces(std::string& name)
{
    static const std::string gnuForm = "(anonymous namespace)";
    static const std::string quotedForm = "`anonymous namespace'";
    for (size_t at = name.find(gnuForm); at != std::string::npos; at = name.find(gnuForm, at + quotedForm.size()))
        name.replace(at, gnuForm.size(), quotedForm);
}

// ABI tags ("Name[abi:cxx11]") say nothing a reader of the log needs.
void removeAbiTags(std::string& name)
{
    for (size_t at = name.find("[abi:"); at != std::string::npos; at = name.find("[abi:", at))
    {
        const size_t end = name.find(']', at);
        if (end == std::string::npos)
            break;
        name.erase(at, end + 1 - at);
    }
}

} // namespace

std::string readableTypeName(const std::string& compilerName)
{
    return CPPTypeName(compilerName).reducedName();
}

std::string shortTypeName(const char* name)
{
    if (!name)
        return std::string();
    std::string word;
    std::string output;
    for (const char* c = name; *c; ++c)
    {
        switch (*c)
        {
        case ' ':
            if (word == "class" || word == "struct" || word == "enum")
                word.clear();
            else
                word += *c;
            break;
        case ':':
            word.clear();
            break;
        case '<':
        case '>':
            output += word;
            output += *c;
            word.clear();
            break;
        default:
            word += *c;
            break;
        }
    }
    output += word;
    if (output == "basic_string<char_traits<char>allocator<char> >")
        return "string";
    if (output == "basic_string<char_traits<wchar_t>allocator<wchar_t> >")
        return "wstring";
    return output;
}

std::string typeNameOf(const std::type_info& type)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status != 0 || !demangled)
        return type.name();
    std::string name = demangled.get();
    quoteAnonymousNamespaces(name);
    removeAbiTags(name);
    return readableTypeName(name);
}

} // namespace Utils
