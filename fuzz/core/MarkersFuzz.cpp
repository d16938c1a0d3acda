// Marker expansion over any text: translation and OEM texts are user-editable.
// The first byte picks the marker kinds; the resolver answers some markers and
// leaves others unknown, so both paths run.

#include "core/Markers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int flags = data[0] & (Utils::mkParentheses | Utils::mkBrackets | Utils::mkBraces);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string answer;
    const auto resolver = [&answer](int kind, const std::string& inner) -> const char* {
        if (inner.empty() || inner[0] == 'u')
            return nullptr;
        answer = "<" + std::to_string(kind) + ":" + inner.substr(0, 8) + ">";
        return answer.c_str();
    };
    const std::string out = Utils::expandMarkers(text, resolver, flags);

    // Without any marker kind nothing may change.
    if (flags == 0 && out != text)
        std::abort();
    return 0;
}
