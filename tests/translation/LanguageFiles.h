#pragma once

#include "core/FileContent.h"
#include "platform/XML.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace TranslationTest
{

// The attributes of a language file's root, WindowsLocaleID last, each
// followed by a blank.
inline std::string rootAttributes(const std::string& language, const std::string& country,
                                  const std::string& localeID = "1031")
{
    return "ISOLanguageID=\"" + language + "\" ISOCountryID=\"" + country +
           "\" EnglishLanguageName=\"English " + language + "\" EnglishCountryName=\"English " + country +
           "\" LocalLanguageName=\"Local " + language + "\" LocalCountryName=\"Local " + country +
           "\" WindowsLocaleID=\"" + localeID + "\" ";
}

// A language file with `strings` (the inside of its "Strings" element).
inline std::string languageFile(const std::string& language, const std::string& country,
                                const std::string& strings = "", const std::string& extra = "")
{
    return "<Translation " + rootAttributes(language, country) + extra + ">\n<Strings>" + strings +
           "</Strings>\n</Translation>\n";
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// `text` followed by blanks up to `size` bytes: still the same document,
// of a size the test chooses (blanks after the root are allowed, zeros are
// not).
inline void writePadded(const std::string& path, const std::string& text, uint64_t size)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    const std::string blanks(1 << 20, ' ');
    for (uint64_t left = size - text.size(); left > 0;)
    {
        const uint64_t piece = left < blanks.size() ? left : blanks.size();
        out.write(blanks.data(), static_cast<std::streamsize>(piece));
        left -= piece;
    }
}

inline std::string readText(const std::string& path)
{
    std::string content;
    EXPECT_TRUE(Files::readFileContent(path, content)) << path;
    return content;
}

// Parses `text` with the one XML helper; the root element must be there.
inline const XML::Element& parsedRoot(XML::Document& document, const std::string& text)
{
    EXPECT_EQ(XML::parse(document, text), XML::prOK) << text;
    static const XML::Element none("none");
    return document.RootElement() ? *document.RootElement() : none;
}

} // namespace TranslationTest
