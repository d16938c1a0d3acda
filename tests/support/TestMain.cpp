#include <gtest/gtest.h>

#include <csignal>

// Writes to a closed pipe must fail with EPIPE instead of killing the test
// program, as they do in the program itself.
int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
