#include "core/RegularFile.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/GuardedFifo.h"
#include "tests/support/SocketNode.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

using ErrorCodes::EResult;

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct Case
{
    const char* name;
    std::string path;
    int access;
    bool missingIsFine;
    EResult result;
    Files::EFileKind kind;
    // Words the refusal's log line holds besides the path; empty for none.
    const char* logged;
};

} // namespace

// Nothing but a regular file gets through, whatever the path names and
// however it is opened, and no refusal waits for anything.
TEST(RegularFile, OnlyARegularFileIsTakenAndNothingBlocks)
{
    TestSupport::TempDir dir;
    writeText(dir.file("image.img"), "twelve bytes");
    TestSupport::GuardedFifo fifo(dir.file("pipe"));
    ASSERT_TRUE(fifo.made());
    TestSupport::SocketNode socket(dir.file("socket"));
    ASSERT_TRUE(socket.FBound);

    const Case cases[] = {
        {"regular, read", dir.file("image.img"), O_RDONLY, false, ErrorCodes::resOK, Files::fkRegular, ""},
        {"regular, write", dir.file("image.img"), O_WRONLY, false, ErrorCodes::resOK, Files::fkRegular, ""},
        {"FIFO, read", fifo.path(), O_RDONLY, false, ErrorCodes::resInvalidParameter, Files::fkFifo, "is a FIFO"},
        {"FIFO, write", fifo.path(), O_WRONLY, true, ErrorCodes::resInvalidParameter, Files::fkFifo, "is a FIFO"},
        {"endless device", "/dev/zero", O_RDONLY, false, ErrorCodes::resInvalidParameter, Files::fkCharacterDevice,
         "is a character device"},
        {"folder", dir.path(), O_RDONLY, true, ErrorCodes::resInvalidParameter, Files::fkDirectory, "is a folder"},
        {"socket", dir.file("socket"), O_RDONLY, false, ErrorCodes::resInvalidParameter,
         Files::fkSocket, "is a socket"},
        {"missing, wanted", dir.file("none.img"), O_RDONLY, false, ErrorCodes::resNotFound, Files::fkMissing,
         "cannot open"},
        {"missing, fine", dir.file("none.img"), O_RDONLY, true, ErrorCodes::resOK, Files::fkMissing, ""},
        {"missing folder", dir.file("gone/none.img"), O_RDONLY, false, ErrorCodes::resDirectoryNotFound,
         Files::fkMissing, "cannot open"},
    };
    for (const Case& each : cases)
    {
        TestSupport::ScopedLogCapture log;
        Files::RegularFileRule rule;
        rule.access = each.access;
        rule.missingIsFine = each.missingIsFine;
        Files::RegularFile file;
        EXPECT_EQ(Files::openRegularFile(each.path, rule, "RegularFileTest", file), each.result) << each.name;
        EXPECT_FALSE(fifo.freedAStuckReader()) << each.name << ": an open of the FIFO waited for a writer";
        EXPECT_EQ(file.kind(), each.kind) << each.name;
        EXPECT_EQ(file.isOpen(), each.kind == Files::fkRegular && each.result == ErrorCodes::resOK) << each.name;
        if (*each.logged)
        {
            ASSERT_EQ(log.lines().size(), 1u) << each.name;
            EXPECT_EQ(log.lines()[0].level, Log::levError);
            EXPECT_EQ(log.lines()[0].function, "RegularFileTest");
            EXPECT_NE(log.lines()[0].message.find(each.path), std::string::npos) << log.lines()[0].message;
            EXPECT_NE(log.lines()[0].message.find(each.logged), std::string::npos) << log.lines()[0].message;
        }
        else
        {
            EXPECT_TRUE(log.lines().empty()) << each.name;
        }
    }
}

TEST(RegularFile, ATakenFileReadsAsUsualAndItsSizeIsBounded)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("settings.xml");
    writeText(path, "twelve bytes");
    Files::RegularFileRule rule;
    rule.maxBytes = 12;
    Files::RegularFile file;
    ASSERT_EQ(Files::openRegularFile(path, rule, "RegularFileTest", file), ErrorCodes::resOK);
    EXPECT_EQ(file.size(), 12u);
    EXPECT_EQ(::fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK, 0) << "blocking again once it is known to be a file";
    EXPECT_NE(::fcntl(file.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
    char bytes[16] = {};
    EXPECT_EQ(::read(file.descriptor(), bytes, sizeof(bytes)), 12);

    // Moved on, the descriptor goes with the object and is closed once.
    Files::RegularFile moved = std::move(file);
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(moved.isOpen());
    moved.close();
    EXPECT_FALSE(moved.isOpen());

    TestSupport::ScopedLogCapture log;
    rule.maxBytes = 11;
    rule.level = Log::levWarning;
    EXPECT_EQ(Files::openRegularFile(path, rule, "RegularFileTest", file), ErrorCodes::resOutOfSpace);
    EXPECT_FALSE(file.isOpen());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, Log::levWarning);
    EXPECT_NE(log.lines()[0].message.find(path + " holds 12 bytes"), std::string::npos) << log.lines()[0].message;
}
