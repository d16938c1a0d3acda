// The device icon patterns come from the OEM data and the texts they are
// matched against from the devices (model names, volume labels, mount
// points): both are outside input. The input is an icon table as the OEM
// group gives it and a device's variables: lines "Name=pattern" up to the
// first empty line, then lines "Name=value". Patterns are compiled as the
// icon table compiles them (caseless, bytes); a device matches an icon when
// every pattern finds its variable and matches it.

#include "core/Regex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

// As the icon table: patterns ignore case and read the text as bytes.
constexpr bool patternCaseSensitive = false;
constexpr bool patternUtf8 = false;
// An icon group has a handful of patterns; more only slows the search down.
constexpr size_t maxPatterns = 16;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool matches(const Utils::Regex& regex, const std::string& value)
{
    Utils::RegexMatch result;
    const bool ran = regex.match(value, result);
    if (!ran || !result.matched)
        return false;
    // The whole match is a piece of the text.
    check(!result.groups.empty() && value.find(result.groups[0]) != std::string::npos);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, Utils::Regex>> patterns;
    std::map<std::string, std::string> variables;
    bool inPatterns = true;
    size_t start = 0;
    while (start < input.size())
    {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty())
        {
            inPatterns = false;
            continue;
        }
        const size_t equals = line.find('=');
        const std::string name = line.substr(0, equals);
        const std::string text = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        if (!inPatterns)
        {
            variables[name] = text;
            continue;
        }
        if (patterns.size() == maxPatterns)
            continue;
        Utils::Regex regex;
        if (!regex.compile(text, patternCaseSensitive, patternUtf8))
        {
            check(!regex.errorText.empty());
            continue;
        }
        // A copy compiles the pattern anew and matches alike.
        Utils::Regex copy(regex);
        check(copy.pattern == regex.pattern);
        patterns.emplace_back(name, std::move(copy));
    }

    for (const auto& [name, regex] : patterns)
    {
        const auto found = variables.find(name);
        if (found != variables.end())
            matches(regex, found->second);
        // Every variable is tried, as the texts of other devices would be.
        for (const auto& [other, value] : variables)
            matches(regex, value);
    }
    return 0;
}
