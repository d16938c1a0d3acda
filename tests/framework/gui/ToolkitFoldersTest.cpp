#include "tests/support/ControllerSandbox.h"
#include "tests/support/gui/ToolkitFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

bool below(const std::string& path, const std::string& folder)
{
    return path.rfind(folder + "/", 0) == 0;
}

// GTK writes its bookmarks and recently used files into GLib's user folders
// whenever a test needs them, until the program ends. A test that points
// XDG_CONFIG_HOME at a folder of its own and removes it must leave GTK's
// folders where they were: in the run's temporary folder, outside the test's,
// and still there once the test's is gone (else GTK makes it again).
TEST(ToolkitFolders, LieInTheRunsFolderWhateverATestSetsAndRemoves)
{
    std::string sandbox;
    std::vector<std::string> folders;
    {
        const TestSupport::SandboxFolder folder{TestSupport::SandboxContent{}};
        sandbox = folder.folder();
        folders = TestSupport::toolkitUserFolders();
    }
    const std::string temporary = std::filesystem::temp_directory_path().string();
    ASSERT_EQ(folders.size(), 3u);
    for (const std::string& folder : folders)
    {
        EXPECT_TRUE(below(folder, temporary)) << folder;
        EXPECT_FALSE(below(folder, sandbox)) << folder;
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(folder).parent_path())) << folder;
    }
}

} // namespace
