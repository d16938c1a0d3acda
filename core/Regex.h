#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct real_pcre;

namespace Utils
{

// What one match gave: the whole match first, then each capturing group up to
// the last that took part (a group that took no part is an empty text).
struct RegexMatch
{
    std::vector<std::string> groups;
    bool matched = false;
    int32_t errorCode = 0; // PCRE's matching error; 0 for none or a plain mismatch
};

// A compiled PCRE pattern, caseless and/or in UTF-8 mode. Nothing here throws:
// a bad pattern shows in errorText, errorCode and errorOffset, and logging it
// is the caller's choice. A match that needs more steps or deeper recursion
// than PCRE is allowed here is no match: errorCode holds PCRE's limit error
// and one warning line names the pattern.
class Regex
{
public:
    Regex();
    Regex(const std::string& pattern, bool caseSensitive, bool utf8);
    // Copies compile the pattern anew; a compiled pattern is never shared.
    Regex(const Regex& other);
    Regex& operator=(const Regex& other);
    ~Regex();

    bool compile(const std::string& pattern, bool caseSensitive, bool utf8);
    bool match(const std::string& subject, RegexMatch& result) const;

    std::string errorText;
    int32_t errorOffset = 0;
    int32_t errorCode = 0;
    std::string pattern;
    bool caseSensitive = false;
    bool utf8 = false;

private:
    void release();

    real_pcre* FCode = nullptr;
};

} // namespace Utils
