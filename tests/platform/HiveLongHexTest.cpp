#include "platform/RegistryHive.h"

#include "core/HexText.h"
#include "platform/XML.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace Platform;

namespace
{

std::string bytes(size_t count, int first)
{
    std::string data;
    for (size_t i = 0; i < count; ++i)
        data += static_cast<char>((first + static_cast<int>(i) * 7) & 0xFF);
    return data;
}

// Long enough that the reader decodes it before the parse.
const std::string longData = bytes(40, 3);
const std::string otherData = bytes(300, 200);
const std::string longHex = Utils::bytesToHex(longData.data(), longData.size(), true);
const std::string otherHex = Utils::bytesToHex(otherData.data(), otherData.size(), true);

std::string valueElement(const std::string& name, const std::string& hex)
{
    return "<Value Name=\"" + name + "\" Type=\"3\" Hex=\"" + hex + "\" />";
}

std::string parseError(const std::string& text)
{
    XML::Document document;
    std::string error;
    XML::parse(document, text, &error);
    return error;
}

} // namespace

// Long hex data is read straight from the text; wherever it stands, the hive
// reads as the text says, damage and its description included.
TEST(RegistryHive, LongHexDataReadsAsTheTextSaysWhereverItStands)
{
    std::string lowerHex = longHex;
    for (char& c : lowerHex)
        c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    const std::string malformed =
        "<Registry>\n    " + valueElement("v", longHex) + "\n    <Value Name=\"w\"</Registry>";
    struct Case
    {
        const char* name;
        std::string text;
        std::optional<std::string> error; // none: read whole
        std::string key;                  // where the value "v" lies ("" for the root)
        std::string expected;             // the data of "v", "(none)" for no such value
    };
    const Case cases[] = {
        {"plain", "<Registry>" + valueElement("v", longHex) + "</Registry>", std::nullopt, "", longData},
        {"in keys beside others",
         "<Registry><Key Name=\"k\">" + valueElement("w", otherHex) + valueElement("v", longHex) + "</Key>" +
             valueElement("x", otherHex) + "</Registry>",
         std::nullopt, "k", longData},
        {"in a comment", "<Registry><!-- " + valueElement("v", otherHex) + " -->" + valueElement("v", longHex) +
                             "</Registry>",
         std::nullopt, "", longData},
        {"on a key", "<Registry><Key Name=\"k\" Hex=\"" + longHex + "\" /></Registry>", std::nullopt, "k", "(none)"},
        {"inside a text in apostrophes",
         "<Registry><Value Name=\"v\" Type=\"1\" Text='a Hex=\"" + longHex + "\"' Terminated=\"0\" /></Registry>",
         std::nullopt, "", "a Hex=\"" + longHex + "\""},
        {"beside a name with a hash", "<Registry>" + valueElement("#0", otherHex) + valueElement("v", longHex) +
                                          "</Registry>",
         std::nullopt, "", longData},
        {"lower case", "<Registry>" + valueElement("v", lowerHex) + "</Registry>", std::nullopt, "", longData},
        {"a hash for data", "<Registry>" + valueElement("v", "#0") + valueElement("w", longHex) + "</Registry>",
         "the data of the Value \"v\" is not hexadecimal", "", ""},
        {"a referenced hash for data",
         "<Registry>" + valueElement("v", "&#35;0") + valueElement("w", longHex) + "</Registry>",
         "the data of the Value \"v\" is not hexadecimal", "", ""},
        {"an odd digit count", "<Registry>" + valueElement("v", longHex + "A") + "</Registry>",
         "the data of the Value \"v\" is not hexadecimal", "", ""},
        {"in element text", "<Registry>" + valueElement("v", longHex) + "x Hex=\"" + otherHex + "\"</Registry>",
         "text where only Key and Value elements belong", "", ""},
        {"twice one name", "<Registry>" + valueElement("v", longHex) + valueElement("V", otherHex) + "</Registry>",
         "two values named \"V\" in one key", "", ""},
        {"before damage", malformed, parseError(malformed), "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HiveKey root;
        std::string error;
        const bool read = decodeHive(c.text, root, error);
        if (c.error)
        {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, *c.error);
            EXPECT_TRUE(root.keys.empty() && root.values.empty());
            continue;
        }
        ASSERT_TRUE(read) << error;
        HiveKey* key = c.key.empty() ? &root : root.findKey(c.key);
        ASSERT_NE(key, nullptr);
        const HiveValue* value = key->findValue("v");
        EXPECT_EQ(value ? value->data : std::string("(none)"), c.expected);
        // What was read is written back as it would be from any other text.
        HiveKey again;
        ASSERT_TRUE(decodeHive(encodeHive(root), again, error)) << error;
        EXPECT_TRUE(sameHive(root, again));
    }
}
