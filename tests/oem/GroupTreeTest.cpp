#include "core/ObjectDescriber.h"
#include "oem/Group.h"
#include "oem/OEMError.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using OEM::Group;

std::vector<std::string> groupNames(const Group& g)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < g.groupCount(); ++i)
        names.push_back(g.group(i)->name());
    return names;
}

std::vector<std::string> valueNames(const Group& g)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < g.valueCount(); ++i)
        names.push_back(g.value(i)->name());
    return names;
}

// A chain of depth groups below a fresh root; returns the deepest.
Group* chain(Group& root, int32_t depth)
{
    Group* g = &root;
    for (int32_t i = 0; i < depth; ++i)
        g = g->addGroup("g");
    return g;
}

TEST(OEMGroupTree, EmptyNamesAreRefused)
{
    Group root;
    EXPECT_EQ(root.addGroup(""), nullptr);
    EXPECT_EQ(root.addValue("", OEMPayload(true)), nullptr);
    EXPECT_EQ(root.groupCount(), 0);
    EXPECT_EQ(root.valueCount(), 0);

    Group* fonts = root.addGroup("Fonts", "style");
    fonts->setName("");
    EXPECT_EQ(fonts->name(), "Fonts");
    fonts->setName("Faces");
    EXPECT_EQ(fonts->name(), "Faces");
    EXPECT_EQ(fonts->type(), "style");

    // Taking over a group does not look at its name.
    EXPECT_NE(root.addGroup(std::make_unique<Group>()), nullptr);
    EXPECT_EQ(root.groupCount(), 2);
}

TEST(OEMGroupTree, IndexesAndCountsCheckTheirRange)
{
    Group root;
    root.addGroup("A");
    root.addValue("v", OEMPayload(int32_t(1)));
    EXPECT_EQ(root.group(0)->name(), "A");
    EXPECT_EQ(root.group(0)->parent(), &root);
    EXPECT_EQ(root.value(0)->parent(), &root);
    for (int32_t bad : {-1, 1, 1 << 30})
    {
        EXPECT_THROW(root.group(bad), OEM::OEMError);
        EXPECT_THROW(root.value(bad), OEM::OEMError);
    }
    try
    {
        root.value(3);
        FAIL();
    }
    catch (const OEM::OEMError& error)
    {
        EXPECT_STREQ(error.what(), "Invalid value index");
    }
    try
    {
        std::as_const(root).parent();
        FAIL();
    }
    catch (const OEM::OEMError& error)
    {
        EXPECT_STREQ(error.what(), "Group has no parent");
    }
}

TEST(OEMGroupTree, RemovalTakesTheFirstOfTheName)
{
    Group root;
    root.addGroup("Fonts", "first");
    root.addGroup("Other");
    root.addGroup("Fonts", "second");
    root.addValue("x", OEMPayload(int32_t(1)));
    root.addValue("x", OEMPayload(int32_t(2)));

    EXPECT_EQ(root.indexOfGroup("Fonts"), 0);
    root.removeGroup("Fonts");
    EXPECT_EQ(groupNames(root), (std::vector<std::string>{"Other", "Fonts"}));
    EXPECT_EQ(root.group(1)->type(), "second");
    root.removeGroup("missing");
    EXPECT_EQ(root.groupCount(), 2);

    root.removeValue("x");
    ASSERT_EQ(root.valueCount(), 1);
    EXPECT_EQ(root.value(0)->getInt32(), 2);
    EXPECT_EQ(root.indexOfValue("X"), -1); // names compare exactly
}

TEST(OEMGroupTree, SortOrdersByUnsignedBytesAndDropsLaterDuplicates)
{
    Group root;
    for (const char* name : {"b", "\xC3\xA9t\xC3\xA9", "Z", "Fonts", "a", "Font", "Fonts", "", "B"})
    {
        Group* g = root.addGroup(std::make_unique<Group>(name));
        g->addValue("mark", OEMPayload(int32_t(root.groupCount())));
        g->addGroup("z");
        g->addGroup("y");
    }
    for (const char* name : {"v2", "v10", "v1", "v2"})
        root.addValue(name, OEMPayload(name));
    root.sort();

    // 0xC3 is above every ASCII byte; a prefix comes first; the first of two
    // "Fonts" (the fourth added) stays.
    EXPECT_EQ(groupNames(root), (std::vector<std::string>{"", "B", "Font", "Fonts", "Z", "a", "b", "\xC3\xA9t\xC3\xA9"}));
    EXPECT_EQ(root.group("Fonts")->value("mark")->getInt32(), 4);
    EXPECT_EQ(valueNames(root), (std::vector<std::string>{"v1", "v10", "v2"}));
    for (int32_t i = 0; i < root.groupCount(); ++i)
        EXPECT_EQ(groupNames(*root.group(i)), (std::vector<std::string>{"y", "z"}));
}

TEST(OEMGroupTree, CopyIsDeepAndDetached)
{
    Group root;
    Group* ui = root.addGroup("UI", "section");
    const uint8_t logo[] = {1, 2, 3};
    ui->addValue("Logo", OEMPayload(logo, sizeof logo), "image/png");
    ui->addGroup("Styles")->addValue("Font", OEMPayload("Sans"));

    auto copy = std::make_unique<Group>(*ui);
    EXPECT_THROW(copy->parent(), OEM::OEMError);
    EXPECT_EQ(root.groupCount(), 1); // not put into the source's parent
    EXPECT_EQ(copy->fullPath(), "UI");
    EXPECT_EQ(copy->type(), "section");
    EXPECT_EQ(copy->group("Styles")->parent(), copy.get());
    EXPECT_EQ(copy->value("Logo")->parent(), copy.get());
    EXPECT_NE(copy->value("Logo")->getBinaryData(), ui->value("Logo")->getBinaryData());
    ui->value("Styles/Font")->setString("Serif");
    EXPECT_EQ(copy->value("Styles/Font")->getString(), "Sans");

    // Attached, it belongs to its new parent; the source's parent can go.
    Group other("Other");
    Group* attached = other.addGroup(std::move(copy));
    EXPECT_EQ(attached->fullPath(), "Other/UI");
    EXPECT_EQ(attached->value("/UI/Logo")->getBinarySize(), 3u);
}

// A group put below itself would make every walk up the tree endless.
TEST(OEMGroupTree, AddGroupRefusesACycle)
{
    auto top = std::make_unique<Group>("top");
    Group* child = top->addGroup("child");
    EXPECT_EQ(child->addGroup(std::make_unique<Group>("x"))->fullPath(), "top/child/x");
    // Refused, and the group given up is freed with everything below it.
    EXPECT_EQ(child->addGroup(std::move(top)), nullptr);
}

TEST(OEMGroupTree, DeleteIfRootFreesOnlyADetachedGroup)
{
    Group* loose = new Group("loose");
    loose->addGroup("child")->addValue("v", OEMPayload(true));
    loose->group(0)->deleteIfRoot(); // has a parent: nothing
    EXPECT_EQ(loose->groupCount(), 1);
    loose->deleteIfRoot(); // freed; the leak check would see it otherwise
}

TEST(OEMGroupTree, FullPathAndDescription)
{
    Group root;
    Group* settings = root.addGroup("Settings");
    Group* devices = settings->addGroup("Devices", "filter");
    EXPECT_EQ(root.fullPath(), "");
    EXPECT_EQ(settings->fullPath(), "/Settings");
    EXPECT_EQ(devices->fullPath(), "/Settings/Devices");
    Group named("OEM");
    EXPECT_EQ(named.addGroup("UI")->fullPath(), "OEM/UI");
    EXPECT_EQ(Log::describeToString(*devices), "[Group: Name=Devices Type=filter]");
}

// A tree built by hand may be far deeper than any file allows; copying,
// sorting, the path and destroying must not run out of stack on it.
TEST(OEMGroupTree, VeryDeepTreesNeedNoStack)
{
    auto root = std::make_unique<Group>("r");
    Group* deepest = chain(*root, 200000);
    EXPECT_EQ(deepest->fullPath().size(), 1 + 2 * 200000u);
    {
        Group copy(*root);
        copy.sort();
        EXPECT_EQ(copy.groupCount(), 1);
    }
    root.reset();
}

} // namespace
