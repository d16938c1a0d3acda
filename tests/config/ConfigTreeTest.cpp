/*
 * Pins down how the settings tree reads paths, converts values and copes with extreme depth. Most
 * tests build a small tree through path calls, then compare it as text made by shape(), which
 * reveals nodes or values created by accident. The conversion tests work on single values instead,
 * reading one stored value through each getter. The last test leaves shape() out, because that
 * helper recurses.
 */
#include "config/ConfigNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Configuration;

namespace
{

// The tree as text: "name{values children}" with values as name=type.
std::string shape(const ConfigNode& node)
{
    // The root in these tests has no name, so its text starts with "{". A fresh value prints as
    // type 0 with a blank after it: "Windows/x" on an empty root gives "{Windows{x=0 }}".
    std::string text = node.name() + "{";
    for (const auto& value : node.values())
        text += value->name() + "=" + std::to_string(static_cast<int>(value->type())) + " ";
    // Children follow in stored order, so expected texts depend on the order of creation.
    for (const auto& child : node.children())
        text += shape(*child);
    return text + "}";
}

} // namespace

TEST(ConfigTree, PathsNameNodesAndValues)
{
    struct Case
    {
        const char* path;
        const char* valueTree;  // the tree after getOrCreateValue on an empty root
        const char* nodeTree;   // the tree after getOrCreateNode on an empty root
    };
    // One slash after a name ends it and leaves nothing over, so "Language/" still names Language.
    // "A//" leaves "/" over: as a value path that means a value with an empty name inside A, as a
    // node path A itself.
    const Case cases[] = {
        {"Language", "{Language=0 }", "{Language{}}"},
        {"/Language", "{Language=0 }", "{Language{}}"},
        {"//Language", "{Language=0 }", "{Language{}}"},
        {"Language/", "{Language=0 }", "{Language{}}"},
        {"Windows/KIVMain/SashPosition", "{Windows{KIVMain{SashPosition=0 }}}", "{Windows{KIVMain{SashPosition{}}}}"},
        {"Windows//KIVMain/SashPosition", "{Windows{KIVMain{SashPosition=0 }}}",
         "{Windows{KIVMain{SashPosition{}}}}"},
        {"", "{=0 }", "{}"},
        {"/", "{=0 }", "{}"},
        {"A//", "{A{=0 }}", "{A{}}"},
    };
    for (const Case& c : cases)
    {
        ConfigNode valueRoot;
        ConfigValue* value = valueRoot.getOrCreateValue(c.path);
        // A second call has to find the first value rather than add a twin.
        EXPECT_EQ(valueRoot.getOrCreateValue(c.path), value) << c.path;
        EXPECT_EQ(valueRoot.findValue(c.path), value) << c.path;
        EXPECT_TRUE(valueRoot.hasValue(c.path)) << c.path;
        // Taken after the repeated call and the lookups, so it also shows that they added nothing.
        EXPECT_EQ(shape(valueRoot), c.valueTree) << c.path;

        ConfigNode nodeRoot;
        ConfigNode* node = nodeRoot.getOrCreateNode(c.path);
        // For "" and "/" the node is the root itself.
        EXPECT_EQ(nodeRoot.findNode(c.path), node) << c.path;
        EXPECT_TRUE(nodeRoot.hasNode(c.path)) << c.path;
        EXPECT_EQ(shape(nodeRoot), c.nodeTree) << c.path;
    }
    // Slashes before the first segment are dropped, and so is the one that ends it. Any further
    // ones stay in the rest, where the next split drops them as leading slashes.
    EXPECT_EQ(ConfigNode::splitPath("//a/b/c"), std::make_pair(std::string("a"), std::string("b/c")));
    EXPECT_EQ(ConfigNode::splitPath("a//b"), std::make_pair(std::string("a"), std::string("/b")));
    EXPECT_EQ(ConfigNode::splitPath("a"), std::make_pair(std::string("a"), std::string()));
}

TEST(ConfigTree, LookupsCreateNothingButRemoveValueDoes)
{
    ConfigNode root;
    EXPECT_EQ(root.findValue("A/B/x"), nullptr);
    EXPECT_FALSE(root.hasValue("A/B/x"));
    EXPECT_EQ(root.findNode("A/B"), nullptr);
    EXPECT_FALSE(root.hasNode("A"));
    EXPECT_TRUE(root.hasNode(""));
    EXPECT_EQ(root.findNode(""), &root);
    EXPECT_EQ(shape(root), "{}");

    // The result is false, yet the walk to the value creates the nodes A and B on its way; x
    // itself is not created.
    EXPECT_FALSE(root.removeValue("A/B/x"));
    EXPECT_EQ(shape(root), "{A{B{}}}");

    root.getOrCreateValue("A/B/x")->setInt(1);
    root.getOrCreateValue("A/B/y")->setInt(2);
    root.getOrCreateNode("A/C");
    // An index counts among the direct children or values of one node: A holds B, then C, so C has
    // index 1.
    EXPECT_EQ(root.indexOfNode("A"), 0);
    EXPECT_EQ(root.findNode("A")->indexOfNode("C"), 1);
    EXPECT_EQ(root.findNode("A/B")->indexOfValue("y"), 1);
    // x exists under A/B, but the root has no such value of its own.
    EXPECT_EQ(root.indexOfValue("x"), -1);
    EXPECT_TRUE(root.removeValue("A/B/x"));
    EXPECT_EQ(root.findNode("A/B")->indexOfValue("y"), 0); // later values move up
    // An empty path names the root, which cannot remove itself.
    EXPECT_FALSE(root.removeNode(""));
    EXPECT_FALSE(root.removeNode("A/Missing"));
    // The slash at the end changes nothing, and B goes together with the value y it still holds.
    EXPECT_TRUE(root.removeNode("A/B/"));
    // No node "Missing" appears: unlike removeValue(), a failed removeNode() leaves the tree as it
    // was.
    EXPECT_EQ(shape(root), "{A{C{}}}");
    EXPECT_TRUE(root.removeNode("A"));
    EXPECT_EQ(shape(root), "{}");
}

TEST(ConfigTree, GettersConvertAndClamp)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        void (*set)(ConfigValue&);
        int32_t asInt;
        std::string asString;
        float asFloat;
    };
    // Text is read as an integer up to the first character that does not fit, so "42abc" gives 42,
    // and 99999999999 is cut to INT32_MAX. Text gives 0 as a float. Floats lose their fraction
    // towards zero, -2.75 becoming -2, and print with six significant digits.
    const Case cases[] = {
        {"none", [](ConfigValue&) {}, 0, "", 0.0f},
        {"int -5", [](ConfigValue& v) { v.setInt(-5); }, -5, "-5", -5.0f},
        {"text 42abc", [](ConfigValue& v) { v.setString("42abc"); }, 42, "42abc", 0.0f},
        {"text blanks 42abc", [](ConfigValue& v) { v.setString(" \t42abc"); }, 42, " \t42abc", 0.0f},
        {"text too big", [](ConfigValue& v) { v.setString("99999999999"); }, INT32_MAX, "99999999999", 0.0f},
        {"text too small", [](ConfigValue& v) { v.setString("-99999999999"); }, INT32_MIN, "-99999999999", 0.0f},
        {"text min", [](ConfigValue& v) { v.setString("-2147483648"); }, INT32_MIN, "-2147483648", 0.0f},
        {"text no number", [](ConfigValue& v) { v.setString("abc"); }, 0, "abc", 0.0f},
        {"text sign only", [](ConfigValue& v) { v.setString("+x"); }, 0, "+x", 0.0f},
        {"float 2.75", [](ConfigValue& v) { v.setFloat(2.75f); }, 2, "2.75", 2.75f},
        {"float -2.75", [](ConfigValue& v) { v.setFloat(-2.75f); }, -2, "-2.75", -2.75f},
        {"float 3e9", [](ConfigValue& v) { v.setFloat(3e9f); }, INT32_MAX, "3e+09", 3e9f},
        {"float -3e9", [](ConfigValue& v) { v.setFloat(-3e9f); }, INT32_MIN, "-3e+09", -3e9f},
        {"float 1/3", [](ConfigValue& v) { v.setFloat(1.0f / 3.0f); }, 0, "0.333333", 1.0f / 3.0f},
    };
    for (const Case& c : cases)
    {
        ConfigValue value("v");
        c.set(value);
        EXPECT_EQ(value.getInt(), c.asInt) << c.what;
        EXPECT_EQ(value.getString(), c.asString) << c.what;
        EXPECT_EQ(value.getFloat(), c.asFloat) << c.what;
    }
    // NaN is unequal even to itself, so a table row would fail at the getFloat() comparison; here
    // the other two getters are checked.
    ConfigValue notANumber("nan");
    notANumber.setFloat(nan);
    EXPECT_EQ(notANumber.getInt(), 0);
    EXPECT_EQ(notANumber.getString(), "nan");
}

TEST(ConfigTree, ASetterClearsTheOtherFields)
{
    ConfigValue value("v");
    value.setString("text");
    value.setInt(7);
    EXPECT_EQ(value.type(), ConfigValueType::Integer);
    EXPECT_EQ(value.getString(), "7");
    value.setFloat(1.5f);
    // 1 comes from cutting 1.5; a 7 would be left over from setInt().
    EXPECT_EQ(value.getInt(), 1);
    value.setString("9");
    EXPECT_EQ(value.getFloat(), 0.0f); // the float is gone, the text is not read as one
    EXPECT_EQ(value.getInt(), 9);
    value.setInt(3);
    value.setString("x");
    // "x" holds no number, so a 3 here would be the old integer showing through.
    EXPECT_EQ(value.getInt(), 0);
}

TEST(ConfigTree, PathsAndTreesOfAnyDepthNeedNoRecursion)
{
    ConfigNode root;
    // A path of slashes alone names the root however long it is; a call per slash would nest
    // 100,000 deep.
    const std::string slashes(100000, '/');
    EXPECT_EQ(root.getOrCreateNode(slashes), &root);
    ConfigValue* value = root.getOrCreateValue(slashes + "x");
    EXPECT_EQ(value, root.findValue("x"));
    // Refused for the same reason as an empty path: it names the root.
    EXPECT_FALSE(root.removeNode(slashes));

    // A value name of 100,000 segments nests as deep; destroying it is flat too.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "a/";
    auto tree = std::make_unique<ConfigNode>();
    tree->getOrCreateValue(deep + "v")->setInt(1);
    // The 100,000 nested nodes count, the root and the value do not.
    EXPECT_EQ(treeDepth(*tree), 100000u);
    EXPECT_EQ(tree->findValue(deep + "v")->getInt(), 1);
    EXPECT_TRUE(tree->hasNode(deep));
    EXPECT_TRUE(tree->removeValue(deep + "v"));
    // Destroys the tree at this point, inside the test; the value is gone by now, but all 100,000
    // nodes are still nested.
    tree.reset();
}
