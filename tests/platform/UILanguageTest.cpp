#include "platform/UILanguage.h"

#include "tests/support/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace
{

TEST(UILanguageTest, LocaleNamesBecomeLanguageIDs)
{
    const std::pair<std::string, std::string> cases[] = {
        {"de_AT.UTF-8", "de/at"}, {"de_AT.UTF-8@euro", "de/at"}, {"pt_BR", "pt/br"}, {"de", "de"},
        {"EN", "en"},             {"sr_RS@latin", "sr/rs"},      {"C", ""},         {"C.UTF-8", ""},
        {"POSIX", ""},            {"", ""},                      {".UTF-8", ""},
    };
    for (const auto& [name, language] : cases)
        EXPECT_EQ(Platform::languageOfLocaleName(name), language) << name;
}

TEST(UILanguageTest, TheFirstSetVariableDecides)
{
    using Variables = std::map<std::string, std::string>;
    const std::pair<Variables, std::string> cases[] = {
        {{{"LANGUAGE", "fr_CA:de"}, {"LC_ALL", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "fr/ca"},
        {{{"LANGUAGE", ":de"}, {"LC_ALL", "it_IT.UTF-8"}}, "it/it"},
        {{{"LC_MESSAGES", "nl_BE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "nl/be"},
        {{{"LANG", "pt_BR.UTF-8"}}, "pt/br"},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, ""},
        {{{"LC_CTYPE", "de_DE.UTF-8"}}, ""},
        {{}, ""},
    };
    for (const auto& [variables, language] : cases)
    {
        const std::string found = Platform::languageOfVariables([&variables](const char* name) {
            const auto value = variables.find(name);
            return value == variables.end() ? std::string() : value->second;
        });
        EXPECT_EQ(found, language) << (variables.empty() ? "" : variables.begin()->second);
    }
}

void writeLocaleFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

TEST(UILanguageTest, SystemLanguageComesFromTheLocaleFiles)
{
    struct FileCase
    {
        std::string defaultLocale; // "-" for no file
        std::string localeConf;
        std::string language;
    };
    const FileCase cases[] = {
        {"# set by the installer\nLANG=\"de_AT.UTF-8\"\n", "-", "de/at"},
        {"export LANG='fr_FR.UTF-8'\nLANGUAGE=\"fr_FR:en\"\n", "-", "fr/fr"},
        {"-", "LANG=pt_BR.UTF-8\n", "pt/br"},
        {"LANG=es_ES.UTF-8\n", "LANG=pt_BR.UTF-8\n", "es/es"},
        // The first file there decides, even without a language.
        {"LANG=C.UTF-8\n", "LANG=pt_BR.UTF-8\n", ""},
        {"", "-", ""},
        {"-", "-", ""},
    };
    for (const FileCase& c : cases)
    {
        TestSupport::TempDir root;
        if (c.defaultLocale != "-")
            writeLocaleFile(root.file("etc/default/locale"), c.defaultLocale);
        if (c.localeConf != "-")
            writeLocaleFile(root.file("etc/locale.conf"), c.localeConf);
        EXPECT_EQ(Platform::systemInterfaceLanguage(root.path()), c.language) << c.defaultLocale << c.localeConf;
        EXPECT_EQ(Platform::systemInterfaceLanguage(root.path() + "/"), c.language);
    }
}

} // namespace
