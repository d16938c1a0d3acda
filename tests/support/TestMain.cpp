#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

// Writes to a closed pipe must fail with EPIPE instead of killing the test
// program, as they do in the program itself. The settings hives go to a
// folder of this run, so that no test writes the real ~/.config or /var/lib.
// Run with "--kiv-child=ROLE", the program is a child process of a test.
int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (const std::optional<int> code = TestSupport::runChildRoleIfAsked(argc, argv))
        return *code;
    std::string registry = (std::filesystem::temp_directory_path() / "kivregistry.XXXXXX").string();
    if (!mkdtemp(registry.data()))
        return 1;
    ::setenv("KIVAPX_REGISTRY_DIR", registry.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(registry, ignored);
    return result;
}
