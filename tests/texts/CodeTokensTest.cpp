// The grids translate their lines on every paint: a device or operation line
// runs at most one piece of Lua, counted through every text it refers to.

#include "core/FileContent.h"
#include "platform/XML.h"
#include "tests/texts/ShippedTexts.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace TextsTest
{
namespace
{

// Loads the English language file into a map from id to raw text and follows the references
// between the texts without expanding anything. of() looks texts up by id and inValue() counts in
// one text; they call each other down the chain of references.
class CodeTokenCount
{
public:
    CodeTokenCount()
    {
        std::string content;
        XML::Document document;
        EXPECT_TRUE(Files::readFileContent(languageDir() + "/en.lng", content));
        EXPECT_EQ(XML::parse(document, content), XML::prOK);
        const XML::Element* strings = document.RootElement()->FirstChildElement("Strings");
        for (const XML::Element* entry = strings->FirstChildElement("String"); entry;
             entry = entry->NextSiblingElement("String"))
            FValues[entry->Attribute("ID")] = entry->Attribute("Value");
    }

    // The most code tokens one expansion of `id` can run.
    int of(const std::string& id, int depth = 0)
    {
        // Ends a circle of texts that refer to each other. The 100 is far above the limits tested
        // below, so such a circle fails the test instead of recursing forever.
        if (depth > 20)
            return 100;
        int most = 0;
        const std::regex ids = pattern(id);
        // An id with a variable part can stand for many texts, but one expansion uses one of them,
        // so the costliest match counts and not the sum. An id without a match gives 0.
        for (const auto& [candidate, value] : FValues)
            if (std::regex_match(candidate, ids))
                most = std::max(most, inValue(value, depth));
        return most;
    }

private:
    // An id with "$(...)" parts, or a Lua id prefix, as a pattern over ids.
    static std::regex pattern(const std::string& id)
    {
        // Variable parts become ".*" and other special characters are escaped: "Result.$(Name)"
        // turns into "Result\..*", which matches every id that starts with "Result.".
        std::string expression;
        for (size_t at = 0; at < id.size(); ++at)
        {
            if (id.compare(at, 2, "$(") == 0)
            {
                at = id.find(')', at);
                expression += ".*";
                continue;
            }
            if (id[at] == '*')
            {
                expression += ".*";
                continue;
            }
            if (std::string("\\^$.|?+()[]{}").find(id[at]) != std::string::npos)
                expression += '\\';
            expression += id[at];
        }
        return std::regex(expression);
    }

    // Adds up two kinds of cost: each "${...}" is one piece of Lua plus what its code expands, and
    // each "$[...]" costs what the text it names costs.
    int inValue(const std::string& value, int depth)
    {
        int count = 0;
        for (size_t at = 0; (at = value.find("${", at)) != std::string::npos; at += 2)
        {
            const size_t end = value.find('}', at);
            const std::string code = value.substr(at + 2, end - at - 2);
            // Texts the code expands: expand('Id') or expand('Prefix.' .. Name).
            int nested = 0;
            // The second group notices a ".." after the quoted part: expand('Result.' .. Name) is
            // looked up as "Result.*", so any text with that prefix may be the one meant.
            static const std::regex expandCall("expand\\('([^']*)'( \\.\\.)?");
            // Several expand calls in one piece of code are taken as alternatives, so only the
            // costliest counts: with texts of cost 0 and 1 to choose from, the piece costs 1 + 1 =
            // 2.
            for (auto it = std::sregex_iterator(code.begin(), code.end(), expandCall); it != std::sregex_iterator(); ++it)
                nested = std::max(nested, of((*it)[1].str() + ((*it)[2].matched ? "*" : ""), depth + 1));
            count += 1 + nested;
        }
        for (size_t at = 0; (at = value.find("$[", at)) != std::string::npos; at += 2)
        {
            // Brackets are counted so that an inner reference does not close the outer one. The
            // loop leaves end one past the closing bracket: for "$[Ab]" at 0 it is 5, and the id
            // has 5 - 0 - 3 = 2 characters.
            int level = 1;
            size_t end = at + 2;
            for (; end < value.size() && level > 0; ++end)
            {
                if (value.compare(end, 2, "$[") == 0)
                    ++level;
                else if (value[end] == ']')
                    --level;
            }
            count += of(value.substr(at + 2, end - at - 3), depth + 1);
        }
        return count;
    }

    std::map<std::string, std::string> FValues;
};

TEST(CodeTokens, GridLinesRunAtMostOnePieceOfLua)
{
    CodeTokenCount count;
    for (const char* id : {"WindowMain.PhysicalDeviceLine1", "WindowMain.PhysicalDeviceLine2",
                           "WindowMain.PhysicalDeviceLine3", "WindowMain.LogicalDeviceLine1",
                           "WindowMain.LogicalDeviceLine2", "WindowMain.LogicalDeviceLine3", "WindowMain.DeviceLine1",
                           "WindowMain.DeviceLine2", "WindowMain.DeviceLine3", "OperationList.Header",
                           "OperationList.Status", "OperationList.HeaderNoDevice", "OperationList.StatusNoDevice",
                           "WindowReport.ReportSelectionList.Line2"})
        EXPECT_LE(count.of(id), 1) << id;
    // Its device may be gone: a choice in code first, then the device's name.
    EXPECT_LE(count.of("WindowReport.ReportSelectionList.Line1"), 2);
    // Shows that the counter finds something at all; one that returned 0 for everything would meet
    // the upper limits above.
    EXPECT_GE(count.of("WindowReport.HTMLReportEntry"), 3) << "the counter sees nested code";
}

} // namespace
} // namespace TextsTest
