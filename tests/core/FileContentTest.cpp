#include "core/FileContent.h"

#include "core/ErrnoText.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GuardedFifo.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Reads args[0] whole and exits with the errno of the refusal, 0 when it was
// read: an endless source read into memory ends it by the parent's bound.
const TestSupport::ChildRole readWhole("read-file-content", [](const std::vector<std::string>& args) {
    std::string content;
    return Files::readFileContent(args.at(0), content) ? 0 : errno;
});

} // namespace

// Only a regular file within the limit is read, and nothing at the path can
// hold the reader or feed it without end.
TEST(FileContent, OnlyARegularFileWithinItsLimitIsRead)
{
    TestSupport::TempDir dir;
    writeText(dir.file("twelve"), "twelve bytes");
    writeText(dir.file("thirteen"), "thirteen byte");
    TestSupport::GuardedFifo fifo(dir.file("pipe"));
    ASSERT_TRUE(fifo.made());
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);

    const struct
    {
        const char* name;
        std::string path;
        bool read;
        int error;
    } cases[] = {
        {"a file at the limit", dir.file("twelve"), true, 0},
        {"a file beyond the limit", dir.file("thirteen"), false, EFBIG},
        {"a FIFO without a writer", fifo.path(), false, EINVAL},
        {"a folder", dir.file("folder"), false, EISDIR},
        {"a missing file", dir.file("none"), false, ENOENT},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        std::string content = "left over";
        errno = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Files::readFileContent(each.path, content, 12), each.read);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "a stuck open lasts the guard's 20 s";
        if (each.read)
            EXPECT_EQ(content, "twelve bytes");
        else
            EXPECT_EQ(errno, each.error) << Utils::errnoMessage(errno);
    }
    EXPECT_FALSE(fifo.freedAStuckReader()) << "the FIFO's open waited for a writer";
}

// A link to /dev/zero is refused before a byte is read; read, it would fill
// memory until the bound stops the child.
TEST(FileContent, AnEndlessDeviceIsRefusedUnread)
{
    TestSupport::TempDir dir;
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero").c_str()), 0);
    TestSupport::ChildOptions options;
    options.args = {dir.file("zero")};
    const TestSupport::BoundedOutcome outcome =
        TestSupport::runChildBounded("read-file-content", options);
    EXPECT_FALSE(outcome.overTime);
    EXPECT_FALSE(outcome.overMemory) << outcome.peakResidentBytes;
    EXPECT_EQ(outcome.exitCode, EINVAL);
}

// Through a descriptor already open, the limit still ends the read, and a
// refusal by the logging form names the path and what it is.
TEST(FileContent, TheLimitHoldsForAnOpenDescriptorAndRefusalsAreLogged)
{
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    std::string content;
    errno = 0;
    EXPECT_FALSE(Files::readDescriptorContent(zero, content, 100000));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(content.empty());
    ::close(zero);

    TestSupport::TempDir dir;
    TestSupport::GuardedFifo fifo(dir.file("pipe"));
    ASSERT_TRUE(fifo.made());
    TestSupport::ScopedLogCapture log;
    Files::RegularFileRule rule;
    std::string problem;
    EXPECT_EQ(Files::readRegularFile(fifo.path(), rule, "FileContentTest", content, &problem),
              ErrorCodes::resInvalidParameter);
    EXPECT_EQ(problem, fifo.path() + " is a FIFO, not a regular file");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message, problem);
}

// Read through a stop byte, the content ends with the first one, wherever it
// lies (in the first piece read or a later one, at the limit), and what
// follows is not read: a file that goes on without end stops there too. A
// stop byte only past the limit is no end.
TEST(FileContent, AReadThroughAByteEndsWithItsFirst)
{
    const std::string later = std::string(70000, 'x') + "!";
    const struct
    {
        const char* name;
        std::string text;
        bool read;
        std::string content;
    } cases[] = {
        {"in the first piece", "ab!cd!", true, "ab!"},
        {"in a later piece", later + "yz", true, later},
        {"at the limit", std::string(99999, 'x') + "!z", true, std::string(99999, 'x') + "!"},
        {"one past the limit", std::string(100000, 'x') + "!", false, ""},
        {"none, within the limit", "abc", true, "abc"},
    };
    TestSupport::TempDir dir;
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        writeText(dir.file("text"), each.text);
        const int fd = ::open(dir.file("text").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string content = "left over";
        errno = 0;
        EXPECT_EQ(Files::readDescriptorContentThrough(fd, content, 100000, '!'), each.read);
        EXPECT_EQ(content, each.content);
        if (!each.read)
        {
            EXPECT_EQ(errno, EFBIG);
        }
        ::close(fd);
    }

    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    std::string content;
    EXPECT_TRUE(Files::readDescriptorContentThrough(zero, content, Files::maxContentBytes, '\0'));
    EXPECT_EQ(content, std::string(1, '\0'));
    ::close(zero);
}
