// Two copies of the program on one settings hive: each save puts only what
// its session changed over what the other copy stored meanwhile.

#include "config/ConfigNode.h"
#include "config/StoreWindowsRegistry.h"
#include "config/TreeChanges.h"
#include "framework/Controller.h"
#include "tests/support/ControllerSandbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace FrameworkTest
{
namespace
{

const std::string sharedRegistryPath = "HKCU\\Software\\KIVTest\\Shared";

using Tree = Configuration::ConfigNode;
using Change = std::function<void(Tree&)>;

// The other copy: its tree as it loaded it, changed, and saved the
// program's way.
class OtherCopy
{
public:
    OtherCopy() : FTree(Configuration::StoreWindowsRegistry(sharedRegistryPath).load())
    {
        if (FTree)
            FBaseline = Configuration::copyTree(*FTree);
    }
    bool loaded() const { return FTree != nullptr; }
    bool changeAndSave(const Change& change)
    {
        change(*FTree);
        return Configuration::StoreWindowsRegistry(sharedRegistryPath).saveChangesOver(*FTree, *FBaseline);
    }

private:
    std::unique_ptr<Tree> FTree;
    std::unique_ptr<Tree> FBaseline;
};

std::unique_ptr<Tree> stored()
{
    return std::unique_ptr<Tree>(Configuration::StoreWindowsRegistry(sharedRegistryPath).load());
}

Change setInt(const std::string& name, int value)
{
    return [=](Tree& tree) { tree.getOrCreateValue(name)->setInt(value); };
}

Change removeValue(const std::string& name)
{
    return [=](Tree& tree) { tree.removeValue(name); };
}

// What the stored tree holds at a name: the number, or -1 when it is gone.
int storedInt(const Tree& tree, const std::string& name)
{
    const Configuration::ConfigValue* value = tree.findValue(name);
    return value ? value->getInt() : -1;
}

} // namespace

// Each row: what both copies loaded, what the program changes, what the
// other copy changes, whether the other copy saves first, and what is
// stored after both saved.
TEST(SharedSettings, EachCopyKeepsWhatTheOtherSaved)
{
    struct Expected
    {
        const char* name;
        int value; // -1: not stored
    };
    const struct
    {
        const char* what;
        Change program;
        Change other;
        bool otherFirst;
        std::vector<Expected> expected;
    } cases[] = {
        {"different values, the other copy first", setInt("ShowPhysicalDevices", 0),
         setInt("ShowLogicalDevices", 0), true, {{"ShowPhysicalDevices", 0}, {"ShowLogicalDevices", 0}, {"Kept", 7}}},
        {"different values, the program first", setInt("ShowPhysicalDevices", 0), setInt("ShowLogicalDevices", 0),
         false, {{"ShowPhysicalDevices", 0}, {"ShowLogicalDevices", 0}, {"Kept", 7}}},
        {"one value, the program later", setInt("Kept", 1), setInt("Kept", 2), true, {{"Kept", 1}}},
        {"one value, the other copy later", setInt("Kept", 1), setInt("Kept", 2), false, {{"Kept", 2}}},
        {"removed by the other copy", setInt("ShowPhysicalDevices", 0), removeValue("Kept"), true,
         {{"Kept", -1}, {"ShowPhysicalDevices", 0}}},
        {"removed by the program", removeValue("Kept"), setInt("ShowLogicalDevices", 0), true,
         {{"Kept", -1}, {"ShowLogicalDevices", 0}}},
        {"removed by the program, the other copy later", removeValue("Kept"), setInt("ShowLogicalDevices", 0), false,
         {{"Kept", -1}, {"ShowLogicalDevices", 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto prepare = [](const TestSupport::TempDir&) {
            Tree tree;
            tree.getOrCreateValue("Kept")->setInt(7);
            tree.getOrCreateValue("ShowPhysicalDevices")->setInt(1);
            tree.getOrCreateValue("ShowLogicalDevices")->setInt(1);
            ASSERT_TRUE(Configuration::StoreWindowsRegistry(sharedRegistryPath).save(&tree));
        };
        TestSupport::ControllerSandbox<Application::Controller> program({.startable = "Shared", .prepare = prepare});
        ASSERT_NE(program->configuration(), nullptr);
        OtherCopy other;
        ASSERT_TRUE(other.loaded());
        c.program(*program->configuration());
        if (c.otherFirst)
        {
            ASSERT_TRUE(other.changeAndSave(c.other));
            program.stop(); // the exit's save
        }
        else
        {
            program.stop();
            ASSERT_TRUE(other.changeAndSave(c.other));
        }
        const std::unique_ptr<Tree> result = stored();
        ASSERT_TRUE(result);
        for (const Expected& expected : c.expected)
            EXPECT_EQ(storedInt(*result, expected.name), expected.value) << expected.name;
    }
}

// A save in the middle of the session is a new baseline: what another copy
// saves after it stays, and the program's later change still goes over it.
TEST(SharedSettings, ASaveTakesWhatIsStoredAsTheNewBaseline)
{
    TestSupport::ControllerSandbox<Application::Controller> program({.startable = "Shared"});
    ASSERT_NE(program->configuration(), nullptr);
    program->configuration()->getOrCreateValue("A")->setInt(1);
    ASSERT_TRUE(program->saveConfiguration());
    {
        OtherCopy other;
        ASSERT_TRUE(other.loaded());
        ASSERT_TRUE(other.changeAndSave([](Tree& tree) {
            tree.getOrCreateValue("A")->setInt(2);
            tree.getOrCreateValue("B")->setInt(3);
        }));
    }
    ASSERT_TRUE(program->saveConfiguration());
    EXPECT_EQ(program->getConfigInt("A", 0), 2) << "the session takes up what the other copy saved";
    EXPECT_EQ(program->getConfigInt("B", 0), 3);
    program->configuration()->getOrCreateValue("C")->setInt(4);
    program.stop();
    const std::unique_ptr<Tree> result = stored();
    ASSERT_TRUE(result);
    EXPECT_EQ(storedInt(*result, "A"), 2);
    EXPECT_EQ(storedInt(*result, "B"), 3);
    EXPECT_EQ(storedInt(*result, "C"), 4);
}

} // namespace FrameworkTest
