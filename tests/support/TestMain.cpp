#include "tests/support/ChildProcess.h"
#include "tests/support/RunFolders.h"

#include <gtest/gtest.h>

#include <csignal>

// Writes to a closed pipe must fail with EPIPE instead of killing the test
// program, as they do in the program itself. The settings hives go to a
// folder of this run (RunFolders).
// Run with "--kiv-child=ROLE", the program is a child process of a test.
int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (const std::optional<int> code = TestSupport::runChildRoleIfAsked(argc, argv))
        return *code;
    const TestSupport::RunFolders folders(TestSupport::RunFolders::isDeathTestChild(argc, argv));
    if (!folders.ok())
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
