/*
 * Turns the XML of a language file into a Translation and back. Loading reads the root's
 * attributes into a TranslationInfo, then parses the String elements into a map of entries; both
 * are locals that replace the members after the last check, so a refused file leaves the former
 * info and strings in place. Saving goes the other way, writing the attributes first and then each
 * entry's text as it was loaded, not one rebuilt from its tokens.
 */
#include "translation/Translation.h"

#include "core/Log.h"
#include "core/StringUtils.h"
#include "translation/TranslationInfo.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <map>

namespace Translation
{

namespace
{

// An attribute that is present but empty counts as found, which lets a language without a country
// through. When it is missing, value keeps what it had.
bool getTranslationAttribute(const XML::Element& element, const char* name, std::string& value)
{
    const char* found = element.Attribute(name);
    if (!found)
    {
        LOG_GLOBAL(Log::levWarning, "Translation::`anonymous-namespace'::getTranslationAttribute")
            << element.Value() << " node without " << name << " attribute";
        return false;
    }
    value = found;
    return true;
}

// A character can set digit and still be refused: '8' in base 8 sets 8 and returns false. So digit
// means something after true alone.
bool isDigitOfBase(char c, int base, int& digit)
{
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
    else
        return false;
    return digit < base;
}

// The C library's strtol with base 0, in ASCII and clamped to 32 bits (long
// has 64 here): blanks and a sign first, "0x" for hexadecimal, a leading "0"
// for octal. False when anything but the number is left; nothing at all
// reads as 0, as strtol's end pointer then rests on the terminator.
bool parseLocaleID(const std::string& text, int32_t& value)
{
    size_t at = 0;
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed,
    // the blanks of the C locale.
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int base = 10;
    int digit = 0;
    // The prefix counts only with a hexadecimal digit behind it. A bare "0x" goes to the octal
    // branch, reads the 0 and is then refused for the "x" left over. Setting bit 0x20 makes "X"
    // match as well.
    if (at + 2 < text.size() && text[at] == '0' && (text[at + 1] | 0x20) == 'x' &&
        isDigitOfBase(text[at + 2], 16, digit))
    {
        base = 16;
        at += 2;
    }
    else if (at < text.size() && text[at] == '0')
        base = 8;

    // The leading "0" of an octal number is not skipped, so a plain "0" still has a digit to read;
    // "010" gives 8.
    const size_t digitsStart = at;
    // Past this the result clamps anyway; stopping here keeps it from overflowing.
    constexpr uint64_t saturated = uint64_t(1) << 40;
    uint64_t magnitude = 0;
    while (at < text.size() && isDigitOfBase(text[at], base, digit))
    {
        // Below 2^40, one more step stays under 2^45 even in base 16, which also fits the signed
        // type used further down. Digits past the limit are still consumed, so that stray text
        // behind them is noticed.
        magnitude = magnitude >= saturated ? saturated : magnitude * base + digit;
        ++at;
    }
    if (at == digitsStart)
    {
        // No number: strtol leaves its end at the very start of the text.
        value = 0;
        // An empty text passes as 0, while blanks or a sign with no digits, such as "-", are
        // refused.
        return text.empty();
    }
    if (at != text.size())
        return false;
    const int64_t signedValue = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (signedValue > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();
    else if (signedValue < std::numeric_limits<int32_t>::min())
        value = std::numeric_limits<int32_t>::min();
    else
        value = static_cast<int32_t>(signedValue);
    return true;
}

void removeAttributes(XML::Element& element)
{
    // Starts again from the first attribute each time, as the one just removed can no longer be
    // used to step to the next.
    while (const XML::Attribute* attribute = element.FirstAttribute())
        element.RemoveAttribute(attribute->Name());
}

} // namespace

// The fields are filled one after the other, so a false return can leave the object half read;
// loadFromXML therefore hands in a local one.
bool TranslationInfo::readFromXML(const XML::Element& element)
{
    if (std::string(element.Value()) != "Translation")
    {
        LOG_OBJECT(Log::levError, "Translation::TranslationInfo::readFromXML") << "Invalid Translation root node";
        return false;
    }
    std::string localeID;
    // Stops at the first missing attribute, so one warning is logged even if several are absent.
    if (!getTranslationAttribute(element, "ISOLanguageID", ISOLanguageID) ||
        !getTranslationAttribute(element, "ISOCountryID", ISOCountryID) ||
        !getTranslationAttribute(element, "EnglishLanguageName", EnglishLanguageName) ||
        !getTranslationAttribute(element, "EnglishCountryName", EnglishCountryName) ||
        !getTranslationAttribute(element, "LocalLanguageName", LocalLanguageName) ||
        !getTranslationAttribute(element, "LocalCountryName", LocalCountryName) ||
        !getTranslationAttribute(element, "WindowsLocaleID", localeID))
        return false;
    ISOLanguageID = Utils::toLowerAsciiLetters(ISOLanguageID);
    ISOCountryID = Utils::toLowerAsciiLetters(ISOCountryID);
    if (!parseLocaleID(localeID, WindowsLocaleID))
    {
        LOG_OBJECT(Log::levWarning, "Translation::TranslationInfo::readFromXML")
            << element.Value() << " node with invalid WindowsLocaleID attribute";
        return false;
    }
    // A ParentID in the file wins, even an empty one. Otherwise "de" with country "at" gets the
    // parent "de", and a language without a country gets none.
    if (const char* parent = element.Attribute("ParentID"))
        ParentID = Utils::toLowerAsciiLetters(parent);
    else
        ParentID = ISOCountryID.empty() ? std::string() : ISOLanguageID;
    ID = ISOCountryID.empty() ? ISOLanguageID : ISOLanguageID + "/" + ISOCountryID;
    return true;
}

bool TranslationInfo::writeToXML(XML::Element& element) const
{
    // The country fields may be empty, as they are for a language-only translation.
    if (ISOLanguageID.empty() || EnglishLanguageName.empty() || LocalLanguageName.empty())
        return false;
    // Without this, an old ParentID would survive in the element when this object has none to
    // write.
    removeAttributes(element);
    element.SetValue("Translation");
    element.SetAttribute("ISOLanguageID", ISOLanguageID.c_str());
    element.SetAttribute("ISOCountryID", ISOCountryID.c_str());
    element.SetAttribute("EnglishLanguageName", EnglishLanguageName.c_str());
    element.SetAttribute("EnglishCountryName", EnglishCountryName.c_str());
    element.SetAttribute("LocalLanguageName", LocalLanguageName.c_str());
    element.SetAttribute("LocalCountryName", LocalCountryName.c_str());
    char localeID[16];
    // The "0x" makes parseLocaleID read the digits back as hexadecimal: 3079 is written as
    // "0xc07". The longest text, "0x" and eight digits, fits the buffer with its terminator.
    std::snprintf(localeID, sizeof(localeID), "0x%" PRIx32, static_cast<uint32_t>(WindowsLocaleID));
    element.SetAttribute("WindowsLocaleID", localeID);
    if (!ParentID.empty())
        element.SetAttribute("ParentID", ParentID.c_str());
    return true;
}

bool Translation::loadFromXML(const XML::Element& element)
{
    TranslationInfo info;
    if (!info.readFromXML(element))
    {
        LOG_OBJECT(Log::levError, "Translation::Translation::loadFromXML") << "Could not load language XML";
        return false;
    }
    const XML::Element* strings = element.FirstChildElement("Strings");
    if (!strings)
    {
        LOG_OBJECT(Log::levError, "Translation::Translation::loadFromXML")
            << "Translation " << info.ID << " contains no strings";
        return false;
    }
    std::map<std::string, std::unique_ptr<StringEntry>> entries;
    for (const XML::Element* string = strings->FirstChildElement("String"); string;
         string = string->NextSiblingElement("String"))
    {
        const char* id = string->Attribute("ID");
        if (!id)
        {
            LOG_OBJECT(Log::levError, "Translation::Translation::loadFromXML")
                << "String without ID in translation " << info.ID;
            return false;
        }
        const char* value = string->Attribute("Value");
        if (!value)
        {
            LOG_OBJECT(Log::levError, "Translation::Translation::loadFromXML")
                << "String " << id << " without Value in translation " << info.ID;
            return false;
        }
        // A repeated ID refuses the whole file; emplace alone would silently keep the first string
        // and drop the second.
        if (entries.count(id) != 0)
        {
            LOG_OBJECT(Log::levError, "Translation::Translation::loadFromXML")
                << "Duplicate string ID " << id << " in " << info.ID;
            return false;
        }
        const char* end = nullptr;
        std::unique_ptr<Token> tokens = parseTokens(this, value, '\0', end);
        if (!tokens)
            return false;
        // The entry keeps the raw value beside the tokens because saveToXML writes that. It also
        // holds a plain pointer to this object, which must therefore stay where it is while the
        // entries are in use.
        entries.emplace(id, std::make_unique<StringEntry>(this, id, std::move(tokens), value));
    }
    if (strings->NextSiblingElement("Strings"))
    {
        LOG_OBJECT(Log::levError, "Translation::Translation::loadFromXML")
            << "Translation " << info.ID << " contains multiple Strings sections";
        return false;
    }
    // Nothing from here on refuses the file. After the swap the former strings sit in the local
    // map and are destroyed on return.
    FTranslationInfo = std::move(info);
    FStrings.swap(entries);
    return true;
}

bool Translation::saveToXML(XML::Element& element) const
{
    // The element is cleared before the info is checked, so a false return does not give back its
    // former content.
    element.Clear();
    if (!FTranslationInfo.writeToXML(element))
        return false;
    auto strings = std::make_unique<XML::Element>("Strings");
    for (const auto& [id, entry] : FStrings)
    {
        auto string = std::make_unique<XML::Element>("String");
        string->SetAttribute("ID", id.c_str());
        string->SetAttribute("Value", entry->FText.c_str());
        // The parent element takes ownership of the child, hence the release.
        strings->LinkEndChild(string.release());
    }
    element.LinkEndChild(strings.release());
    return true;
}

} // namespace Translation
