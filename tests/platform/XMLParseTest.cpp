#include "platform/XML.h"

#include <gtest/gtest.h>

#include <string>

TEST(XMLParse, NestingIsCountedAsTinyXMLReadsIt)
{
    struct Case
    {
        const char* text;
        int depth;
    };
    const Case cases[] = {
        {"", 0},
        {"<a/>", 1},
        {"<a />", 1},
        {"<a><b/></a>", 2},
        {"<a><b></b><c><d/></c></a>", 3},
        {"<a x='<b>' y=\"/>\"><c/></a>", 2},
        {"<a><!-- <b><c> --></a>", 1},
        {"<a><![CDATA[<b><c>]]></a>", 1},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a/>", 1},
        {"<a>text</a><b><c></c></b>", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XML::nestingDepth(c.text), c.depth) << c.text;
}

TEST(XMLParse, RefusesWhatTinyXMLShouldNotSee)
{
    std::string deep;
    for (int i = 0; i < XML::maxNestingDepth; ++i)
        deep += "<e>";
    std::string closing;
    for (int i = 0; i < XML::maxNestingDepth; ++i)
        closing += "</e>";
    XML::Document document;
    std::string error;
    EXPECT_EQ(XML::parse(document, deep + closing, &error), XML::prOK) << error;
    EXPECT_EQ(XML::parse(document, "<e>" + deep + closing + "</e>", &error), XML::prTooDeep);
    EXPECT_NE(error.find("1000"), std::string::npos);
    // Deep enough to overflow TinyXML's recursion, refused before it.
    std::string unclosed;
    for (int i = 0; i < 200000; ++i)
        unclosed += "<a>";
    EXPECT_EQ(XML::parse(document, unclosed, &error), XML::prTooDeep);
    EXPECT_EQ(XML::parse(document, std::string("<a>\0</a>", 8), &error), XML::prZeroByte);
    EXPECT_EQ(XML::parse(document, "<a b=\"\xE9\"/>", &error), XML::prBadUtf8);
    EXPECT_EQ(XML::parse(document, "<a b=\"\xE3\x81\"/>", &error), XML::prBadUtf8);
    EXPECT_EQ(XML::parse(document, "<a><b></a>", &error), XML::prMalformed);
    EXPECT_FALSE(error.empty());
}

TEST(XMLParse, ReferencesBecomeUtf8WithoutADeclaration)
{
    XML::Document document;
    ASSERT_EQ(XML::parse(document, "<a v=\"caf&#233; &#x20AC;\">t&#233;</a>"), XML::prOK);
    EXPECT_STREQ(document.RootElement()->Attribute("v"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_STREQ(document.RootElement()->GetText(), "t\xC3\xA9");
}

TEST(XMLParse, PrintingReadsBackExactly)
{
    XML::Document document;
    XML::Element* top = document.LinkEndChild(new XML::Element("Top"))->ToElement();
    const std::string tricky = "&#x41; &amp; <b> \"q\" 'a'\ttab\rcr\nlf ]]> caf\xC3\xA9";
    top->SetAttribute("Text", tricky);
    top->LinkEndChild(new XML::Element("Empty"));
    XML::Element* inner = top->LinkEndChild(new XML::Element("Inner"))->ToElement();
    inner->LinkEndChild(new XML::Element("Leaf"))->ToElement()->SetAttribute("N", "1");
    const std::string printed = XML::print(document);
    EXPECT_EQ(printed, "<Top Text=\"&amp;#x41; &amp;amp; &lt;b&gt; &quot;q&quot; &apos;a&apos;&#x09;tab&#x0D;cr&#x0A;lf "
                       "]]&gt; caf\xC3\xA9\">\n"
                       "    <Empty />\n"
                       "    <Inner>\n"
                       "        <Leaf N=\"1\" />\n"
                       "    </Inner>\n"
                       "</Top>\n");
    XML::Document again;
    ASSERT_EQ(XML::parse(again, printed), XML::prOK);
    EXPECT_EQ(*again.RootElement()->Attribute(std::string("Text")), tricky);
}

TEST(XMLParse, ElementNames)
{
    for (const char* name : {"Config", "_x", "a-b.c:d", "caf\xC3\xA9", "\xC3\xA9t\xC3\xA9", "A1"})
        EXPECT_TRUE(XML::isElementName(name)) << name;
    for (const char* name : {"", "1a", "-a", "a b", "a/b", "a<", "\xFF", ".x"})
        EXPECT_FALSE(XML::isElementName(name)) << name;
}

TEST(XMLParse, ReferencesTinyXMLWouldReadOtherwiseAreFound)
{
    const size_t none = std::string_view::npos;
    struct Case
    {
        const char* text;
        size_t offset;
    };
    const Case cases[] = {
        {"<a v=\"&amp;&lt;&gt;&quot;&apos;\">&amp;</a>", none},
        {"<a v=\"&#65;&#x41;&#x10FFFF;&#9;&#x1;\"/>", none},
        {"<a v=\"&undefined;\"/>", 6},
        {"<a>x &nbsp;</a>", 5},
        {"<a v=\"a & b\"/>", 8},
        {"<a v=\"&amp\"/>", 6},
        {"<a v=\"&AMP;\"/>", 6},
        {"<a v=\"&#0;\"/>", 6},
        {"<a v=\"&#;\"/>", 6},
        {"<a v=\"&#x;\"/>", 6},
        {"<a v=\"&#X41;\"/>", 6},
        {"<a v=\"&#12a;\"/>", 6},
        {"<a v=\"&#xD800;\"/>", 6},
        {"<a v=\"&#x110000;\"/>", 6},
        {"<a v=\"&#99999999999999999999;\"/>", 6},
        {"<a v=\"&#65\"/>", 6},
        {"<a v='&bad;'/>", 6},
        // Where "&" means itself.
        {"<a><!-- & &x; --><![CDATA[ & ]]><?pi & ?></a>", none},
        {"<!DOCTYPE a [<!ENTITY x \"&y;\">]><a/>", none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XML::findUnreadableReference(c.text), c.offset) << c.text;
}

TEST(XMLParse, InstructionsAreBlankedButTheLeadingDeclaration)
{
    struct Case
    {
        std::string text;
        std::string blanked;
    };
    const auto blanks = [](size_t count) { return std::string(count, ' '); };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\"?><a/>"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>"},
        {"<a><?pi x > y?></a>", "<a>" + blanks(12) + "</a>"},
        {"<?xml-stylesheet href=\"s\"?><a/>", blanks(27) + "<a/>"},
        {"<a/><?xml version=\"1.0\"?>", "<a/>" + blanks(21)},
        {"<a><?pi\nline?>\r\n</a>", "<a>" + blanks(4) + "\n" + blanks(6) + "\r\n</a>"},
        {"<a v=\"<?x?>\"><!-- <?x?> --><![CDATA[<?x?>]]></a>", "<a v=\"<?x?>\"><!-- <?x?> --><![CDATA[<?x?>]]></a>"},
        {"<a><?unended</a>", "<a><?unended</a>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XML::blankProcessingInstructions(c.text), c.blanked) << c.text;

    XML::Document document;
    ASSERT_EQ(XML::parse(document, XML::blankProcessingInstructions("<a><?pi x > y?><b/></a>")), XML::prOK);
    EXPECT_EQ(document.RootElement()->FirstChild()->ValueStr(), "b");
    EXPECT_EQ(document.RootElement()->FirstChild(), document.RootElement()->LastChild());
}
