// The system's locale settings and os-release are files an administrator
// (or a broken package) writes: any bytes, any line length, quotes that do
// not close. The input is split at NUL bytes into the locale file, the
// os-release file and a kernel release text; its first byte says whether the
// locale file is etc/default/locale or etc/locale.conf and whether os-release
// lies in etc or in usr/lib. Everything read from them is checked for what
// its callers rely on: a language is lower case, a pretty name is one line.

#include "core/Log.h"
#include "fuzz/support/ScratchFolder.h"
#include "platform/SystemVersion.h"
#include "platform/UILanguage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Languages are looked up as translation ids, which are lower case.
void checkLanguage(const std::string& language)
{
    for (char c : language)
        check(c < 'A' || c > 'Z');
}

const std::string& root()
{
    static const std::string path = [] {
        const std::string made = FuzzSupport::makeScratchFolder("system");
        std::filesystem::create_directories(made + "/etc/default");
        std::filesystem::create_directories(made + "/usr/lib");
        return made;
    }();
    return path;
}

void place(const std::string& relative, const std::string* text)
{
    const std::string path = root() + "/" + relative;
    if (!text)
    {
        ::unlink(path.c_str());
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << *text;
}

std::vector<std::string> partsOf(const std::string& input)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 2)
    {
        const size_t end = input.find('\0', start);
        if (end == std::string::npos)
            break;
        parts.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    parts.push_back(input.substr(std::min(start, input.size())));
    parts.resize(3);
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::globalMinimumLevel = static_cast<Log::Level>(Log::levError + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const std::vector<std::string> parts = partsOf(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    const std::string& locale = parts[0];
    const std::string& osRelease = parts[1];

    place("etc/default/locale", (flags & 1) ? &locale : nullptr);
    place("etc/locale.conf", (flags & 1) ? nullptr : &locale);
    place("etc/os-release", (flags & 2) ? &osRelease : nullptr);
    place("usr/lib/os-release", (flags & 2) ? nullptr : &osRelease);

    checkLanguage(Platform::systemInterfaceLanguage(root()));
    const std::string pretty = Platform::osPrettyName(root() + "/");
    check(pretty.find('\n') == std::string::npos);

    // The locale file's lines as environment variables, and each value as a
    // locale name.
    std::map<std::string, std::string> variables;
    size_t start = 0;
    while (start <= locale.size())
    {
        size_t end = locale.find('\n', start);
        if (end == std::string::npos)
            end = locale.size();
        const std::string line = locale.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        variables[line.substr(0, equals)] = line.substr(equals + 1);
        checkLanguage(Platform::languageOfLocaleName(line.substr(equals + 1)));
    }
    checkLanguage(Platform::languageOfVariables([&variables](const char* name) {
        const auto found = variables.find(name);
        return found == variables.end() ? std::string() : found->second;
    }));

    Platform::parseKernelRelease(parts[2]);
    return 0;
}
