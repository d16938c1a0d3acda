#include "core/Regex.h"

#include "core/Log.h"

#include <cstdint>
#include <pcre.h>

namespace Utils
{

namespace
{

// Room for 100 captured substrings, three ints each.
constexpr int offsetVectorSize = 300;

// Patterns come from the OEM data and subjects from devices, so neither is
// ours to trust. PCRE recurses on the C stack, about 500 bytes per level:
// without a bound "(a|b)*c" against a long run of "a" ends the process. The
// device texts and file names we match need a few hundred levels at most;
// 4000 levels stay within 2 MB of any thread's stack.
constexpr unsigned long matchLimit = 1000000;
constexpr unsigned long recursionLimit = 4000;

} // namespace

Regex::Regex()
{
    compile(std::string(), false, false);
}

Regex::Regex(const std::string& pattern, bool caseSensitive, bool utf8)
{
    compile(pattern, caseSensitive, utf8);
}

Regex::Regex(const Regex& other)
{
    compile(other.pattern, other.caseSensitive, other.utf8);
}

Regex& Regex::operator=(const Regex& other)
{
    // The texts are copied before compiling, which replaces them: a
    // self-assignment compiles its own pattern again.
    const std::string otherPattern = other.pattern;
    compile(otherPattern, other.caseSensitive, other.utf8);
    return *this;
}

Regex::~Regex()
{
    release();
}

void Regex::release()
{
    if (FCode != nullptr)
        pcre_free(FCode);
    FCode = nullptr;
}

bool Regex::compile(const std::string& newPattern, bool newCaseSensitive, bool newUtf8)
{
    release();
    errorCode = 0;
    errorOffset = 0;
    pattern = newPattern;
    caseSensitive = newCaseSensitive;
    utf8 = newUtf8;

    int options = 0;
    if (utf8)
        options |= PCRE_UTF8;
    if (!caseSensitive)
        options |= PCRE_CASELESS;

    int code = 0;
    int offset = 0;
    const char* message = nullptr;
    // Null tables: PCRE's built-in C tables, never ones built from the
    // user's locale.
    FCode = pcre_compile2(pattern.c_str(), options, &code, &message, &offset, nullptr);
    errorCode = code;
    errorOffset = offset;
    if (message != nullptr)
        errorText = message;
    return FCode != nullptr;
}

bool Regex::match(const std::string& subject, RegexMatch& result) const
{
    result.groups.clear();
    result.matched = false;
    result.errorCode = 0;
    if (FCode == nullptr)
        return false;
    if (subject.size() > static_cast<size_t>(INT32_MAX))
    {
        result.errorCode = PCRE_ERROR_BADLENGTH; // PCRE counts in int
        return false;
    }

    pcre_extra limits{};
    limits.flags = PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    limits.match_limit = matchLimit;
    limits.match_limit_recursion = recursionLimit;
    int offsets[offsetVectorSize];
    const int found = pcre_exec(FCode, &limits, subject.data(), static_cast<int>(subject.size()), 0, 0, offsets,
                                offsetVectorSize);
    if (found < 0)
    {
        if (found != PCRE_ERROR_NOMATCH)
            result.errorCode = found;
        if (found == PCRE_ERROR_MATCHLIMIT || found == PCRE_ERROR_RECURSIONLIMIT)
        {
            LOG_GLOBAL(Log::levWarning, "Utils::Regex::match")
                << "pattern '" << pattern << "' against a text of " << subject.size() << " bytes gave up at PCRE's "
                << (found == PCRE_ERROR_MATCHLIMIT ? "match limit of " + std::to_string(matchLimit)
                                                   : "recursion limit of " + std::to_string(recursionLimit))
                << "; taken as no match";
        }
        return false;
    }
    for (int group = 0; group < found; ++group)
    {
        const int start = offsets[2 * group];
        const int end = offsets[2 * group + 1];
        if (start < 0 || end < start)
            result.groups.emplace_back();
        else
            result.groups.emplace_back(subject, static_cast<size_t>(start), static_cast<size_t>(end - start));
        result.matched = true;
    }
    return true;
}

} // namespace Utils
