#pragma once

#include <functional>
#include <string>

namespace Platform
{

// The language of a locale name: "ll_CC.charset@modifier" gives "ll/cc",
// "ll" stays "ll" (ASCII lower case). "C", "POSIX" and the empty name give
// the empty text: no language.
std::string languageOfLocaleName(const std::string& name);

// The first non-empty of LANGUAGE (its first ":" entry), LC_ALL, LC_MESSAGES
// and LANG, as `lookup` answers them (empty for a missing variable), turned
// into a language; empty when there is none.
std::string languageOfVariables(const std::function<std::string(const char*)>& lookup);

// The user's interface language from the environment; empty when none.
std::string userInterfaceLanguage();

// The system's interface language from <root>/etc/default/locale, else
// <root>/etc/locale.conf (NAME=value lines, quotes removed): the first of
// them that exists decides. Empty when it names no language.
std::string systemInterfaceLanguage(const std::string& rootFolder = "/");

} // namespace Platform
