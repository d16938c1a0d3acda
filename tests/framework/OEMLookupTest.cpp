#include "framework/Controller.h"
#include "framework/OEMLookup.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "tests/support/ControllerSandbox.h"
#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <string>

namespace FrameworkTest
{
namespace
{

constexpr const char* function = "OEMLookupTest";

enum EWanted
{
    wtValue,
    wtGroup,
};

// One lookup of each kind; what it found and the lines it wrote.
struct Answer
{
    bool found = false;
    std::vector<TestSupport::CapturingDispatcher::Line> lines;
};

Answer logged(EWanted wanted, const OEM::Group* below, const std::string& path)
{
    TestSupport::ScopedLogCapture capture;
    Answer answer;
    if (wanted == wtValue)
        answer.found = below ? WXUtils::findOEMValue(*below, path, function) : WXUtils::findOEMValue(path, function);
    else
        answer.found = below ? WXUtils::findOEMGroup(*below, path, function) : WXUtils::findOEMGroup(path, function);
    answer.lines = capture.lines();
    return answer;
}

Answer silent(EWanted wanted, const std::string& path)
{
    TestSupport::ScopedLogCapture capture;
    Answer answer;
    answer.found = wanted == wtValue ? WXUtils::optionalOEMValue(path) != nullptr
                                     : WXUtils::optionalOEMGroup(path) != nullptr;
    answer.lines = capture.lines();
    return answer;
}

// Each row asks for a value or a group below a group "RunN" of the running
// controller's OEM data, by a path from the root and by a path below RunN.
// The logged lookups report a miss once per full path and process, so every
// run of the test has a group of its own.
TEST(OEMLookup, FindsWhatIsThereAndReportsAMissOnceUnlessSilent)
{
    static int runs = 0;
    const std::string run = "Run" + std::to_string(++runs);
    TestSupport::ControllerSandbox<Application::Controller> controller(
        {.oem = {{run + "/Width", OEMPayload(int32_t(640))}, {run + "/Button/Default", OEMPayload("picture")}},
         .startable = "OEMLookup"});
    const OEM::Group* below = controller->oem()->root()->findGroup(run);
    ASSERT_NE(below, nullptr);

    const struct
    {
        const char* name;
        EWanted wanted;
        const char* path;
        bool present;
    } cases[] = {
        {"a value", wtValue, "Width", true},
        {"a value of a subgroup", wtValue, "Button/Default", true},
        {"a group", wtGroup, "Button", true},
        {"a missing value", wtValue, "Height", false},
        {"a value below a missing group", wtValue, "Missing/Deeper/v", false},
        {"a missing group", wtGroup, "Missing", false},
        {"a group asked for as a value", wtValue, "Button", false},
        {"a value asked for as a group", wtGroup, "Width", false},
        {"a climb above the root", wtValue, "../../Width", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string fromRoot = run + "/" + c.path;
        const char* kind = c.wanted == wtValue ? "value" : "group";
        const struct
        {
            const OEM::Group* below; // null: from the controller's root
            std::string path;
            std::string reported; // the full path the error line names
        } doors[] = {{nullptr, fromRoot, fromRoot}, {below, c.path, "/" + fromRoot}};
        for (const auto& door : doors)
        {
            const Answer first = logged(c.wanted, door.below, door.path);
            EXPECT_EQ(first.found, c.present);
            ASSERT_EQ(first.lines.size(), c.present ? 0u : 1u) << door.reported;
            if (!c.present)
            {
                EXPECT_EQ(first.lines[0].level, Log::levError);
                EXPECT_EQ(first.lines[0].function, function);
                EXPECT_EQ(first.lines[0].message, std::string("OEM ") + kind + " missing: Path=" + door.reported);
            }
            const Answer again = logged(c.wanted, door.below, door.path);
            EXPECT_EQ(again.found, c.present);
            EXPECT_TRUE(again.lines.empty()) << door.reported;
        }
        const Answer quiet = silent(c.wanted, fromRoot);
        EXPECT_EQ(quiet.found, c.present);
        EXPECT_TRUE(quiet.lines.empty());
    }

    // Without a controller there is nothing to look in, and nothing to say.
    controller.stop();
    for (const EWanted wanted : {wtValue, wtGroup})
    {
        const std::string path = run + (wanted == wtValue ? "/Width" : "/Button");
        const Answer answer = logged(wanted, nullptr, path);
        EXPECT_FALSE(answer.found);
        EXPECT_TRUE(answer.lines.empty());
        EXPECT_FALSE(silent(wanted, path).found);
    }
}

} // namespace
} // namespace FrameworkTest
