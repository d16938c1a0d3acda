#include "platform/UILanguage.h"

#include "core/StringUtils.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace Platform
{

namespace
{

const char* const languageVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

std::string firstEntry(const char* variable, const std::string& value)
{
    if (std::string(variable) == "LANGUAGE")
        return value.substr(0, value.find(':'));
    return value;
}

std::string unquoted(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// NAME=value lines as /etc/default/locale and /etc/locale.conf have them;
// comments, blank lines and "export " are allowed.
bool readLocaleFile(const std::string& path, std::map<std::string, std::string>& values)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
    {
        line = Utils::trimWhitespace(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("export ", 0) == 0)
            line = Utils::trimWhitespace(line.substr(7));
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        values.emplace(Utils::trimWhitespace(line.substr(0, equals)),
                       unquoted(Utils::trimWhitespace(line.substr(equals + 1))));
    }
    return true;
}

} // namespace

std::string languageOfLocaleName(const std::string& name)
{
    const std::string base = name.substr(0, name.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX")
        return std::string();
    std::string language = Utils::toLowerAsciiLetters(base);
    const size_t underscore = language.find('_');
    if (underscore != std::string::npos)
        language[underscore] = '/';
    return language;
}

std::string languageOfVariables(const std::function<std::string(const char*)>& lookup)
{
    for (const char* variable : languageVariables)
    {
        const std::string value = firstEntry(variable, lookup(variable));
        if (!value.empty())
            return languageOfLocaleName(value);
    }
    return std::string();
}

std::string userInterfaceLanguage()
{
    return languageOfVariables([](const char* variable) {
        const char* value = std::getenv(variable);
        return std::string(value ? value : "");
    });
}

std::string systemInterfaceLanguage(const std::string& rootFolder)
{
    std::string root = rootFolder;
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    for (const char* file : {"/etc/default/locale", "/etc/locale.conf"})
    {
        std::map<std::string, std::string> values;
        if (!readLocaleFile(root + file, values))
            continue;
        // The first file there decides, even when it names no language.
        return languageOfVariables([&values](const char* variable) {
            const auto found = values.find(variable);
            return found == values.end() ? std::string() : found->second;
        });
    }
    return std::string();
}

} // namespace Platform
