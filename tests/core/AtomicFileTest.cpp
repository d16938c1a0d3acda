#include "core/AtomicFile.h"

#include "core/AsideCopy.h"
#include "core/FileContent.h"
#include "tests/support/FsyncTrace.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string content(const std::string& path)
{
    std::string text;
    Files::readFileContent(path, text);
    return text;
}

using TestSupport::folderEntries;

mode_t modeOf(const std::string& path)
{
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST(AtomicFile, ReplacesTheFileWholeWithTheModeAsked)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("report.html");
    const mode_t oldMask = ::umask(077);
    EXPECT_TRUE(Files::writeFileAtomically(path, "first", 0644));
    ::umask(oldMask);
    EXPECT_EQ(content(path), "first");
    EXPECT_EQ(modeOf(path), 0644u); // the umask does not narrow it
    EXPECT_TRUE(Files::writeFileAtomically(path, std::string(100000, 'x'), 0600));
    EXPECT_EQ(content(path), std::string(100000, 'x'));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_TRUE(Files::writeFileAtomically(path, "", 0600));
    EXPECT_EQ(content(path), "");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"report.html"});
}

TEST(AtomicFile, AFailureKeepsTheOldFileAndTheReason)
{
    TestSupport::TempDir dir;
    errno = 0;
    EXPECT_FALSE(Files::writeFileAtomically(dir.file("missing/folder/x"), "data", 0600));
    EXPECT_EQ(errno, ENOENT);

    // A folder in place of the file: the rename fails, the temporary goes.
    ASSERT_EQ(::mkdir(dir.file("taken").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("taken/inside").c_str(), 0700), 0);
    errno = 0;
    EXPECT_FALSE(Files::writeFileAtomically(dir.file("taken"), "data", 0600));
    EXPECT_TRUE(errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) << errno;
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"taken"});
}

TEST(AtomicFile, AFullFileSystemKeepsTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    TestSupport::ScopedTmpfs tmpfs(64 * 1024);
    ASSERT_TRUE(tmpfs.mounted());
    const std::string path = tmpfs.path() + "/image.png";
    ASSERT_TRUE(Files::writeFileAtomically(path, "old content", 0644));
    errno = 0;
    EXPECT_FALSE(Files::writeFileAtomically(path, std::string(128 * 1024, 'n'), 0644));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(content(path), "old content");
    EXPECT_EQ(folderEntries(tmpfs.path()), std::vector<std::string>{"image.png"});

    // A stream that cannot fit fails at its reservation.
    Files::AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.open(0644));
    errno = 0;
    EXPECT_FALSE(writer.reserve(128 * 1024));
    EXPECT_EQ(errno, ENOSPC);
    writer.abandon();
    EXPECT_EQ(content(path), "old content");
    EXPECT_EQ(folderEntries(tmpfs.path()), std::vector<std::string>{"image.png"});
}

TEST(AtomicFile, StreamedPiecesReplaceTheFileOnlyAtTheCommit)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("disk.img");
    ASSERT_TRUE(Files::writeFileAtomically(path, "last week", 0644));
    {
        Files::AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.open(0600));
        EXPECT_EQ(writer.temporaryPath().rfind(Files::atomicTemporaryPrefix(path), 0), 0u);
        EXPECT_TRUE(writer.reserve(1u << 20));
        EXPECT_TRUE(writer.append("new ", 4));
        EXPECT_TRUE(writer.append("image", 5));
        EXPECT_EQ(content(path), "last week") << "nothing shows before the commit";
        EXPECT_TRUE(writer.commit());
        EXPECT_FALSE(writer.isOpen());
    }
    EXPECT_EQ(content(path), "new image");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"disk.img"});

    // Abandoned on purpose, or by the end of an uncommitted writer.
    for (const bool explicitly : {true, false})
    {
        Files::AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.open(0600));
        EXPECT_TRUE(writer.append("partial", 7));
        if (explicitly)
            writer.abandon();
        else
            continue;
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"disk.img"});
    }
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"disk.img"});
    EXPECT_EQ(content(path), "new image");

    Files::AtomicFileWriter closed(path);
    errno = 0;
    EXPECT_FALSE(closed.append("x", 1));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(closed.commit());
}

// Pieces of uneven sizes: each whole step is sent to the disk once it is
// appended, in order, and each append returns with at most the window
// unwritten behind the end, having waited only for ranges it had sent.
TEST(AtomicFile, WriteBehindSendsEachStepAndBoundsWhatIsUnwritten)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("disk.img");
    constexpr uint64_t step = 4096;
    constexpr uint64_t window = 4 * step;
    constexpr unsigned wait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    Files::AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.open(0600));
    uint64_t appended = 0, started = 0, writtenOut = 0;
    std::vector<std::string> wrong;
    writer.writeBehind(step, window, [&](int fd, int64_t offset, int64_t bytes, unsigned flags) {
        const auto at = static_cast<uint64_t>(offset);
        if (bytes != static_cast<int64_t>(step))
            wrong.push_back("a range of " + std::to_string(bytes) + " bytes");
        if (flags == SYNC_FILE_RANGE_WRITE)
        {
            if (at != started || at + step > appended)
                wrong.push_back("write-out of " + std::to_string(at) + " out of turn");
            started = at + step;
        }
        else if (flags == wait)
        {
            if (at != writtenOut || at + step > started)
                wrong.push_back("wait for " + std::to_string(at) + " before its write-out");
            writtenOut = at + step;
        }
        else
            wrong.push_back("flags " + std::to_string(flags));
        return ::sync_file_range(fd, offset, bytes, flags) == 0 ? 0 : -errno;
    });
    std::string data;
    for (const size_t piece : {1000u, 3000u, 100u, 9000u, 4096u, 20000u, 1u, 12287u, 5000u})
    {
        const std::string bytes(piece, static_cast<char>('a' + data.size() % 26));
        // Counted first: the append's write-outs come before it returns.
        appended += piece;
        ASSERT_TRUE(writer.append(bytes.data(), bytes.size()));
        data += bytes;
        EXPECT_EQ(started, appended - appended % step) << "every whole step sent after " << appended;
        EXPECT_LE(appended - writtenOut, window) << "unwritten after " << appended;
    }
    EXPECT_GT(writtenOut, 0u);
    EXPECT_EQ(wrong, std::vector<std::string>{});
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(content(path), data);
}

// A write-out that fails fails its append with the reason; abandoned, the
// writer leaves the old file alone and no temporary.
TEST(AtomicFile, AFailedWriteOutFailsTheAppend)
{
    for (const unsigned failing : {unsigned{SYNC_FILE_RANGE_WRITE}, unsigned{SYNC_FILE_RANGE_WAIT_AFTER}})
    {
        SCOPED_TRACE(failing);
        TestSupport::TempDir dir;
        const std::string path = dir.file("disk.img");
        ASSERT_TRUE(Files::writeFileAtomically(path, "last week", 0644));
        Files::AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.open(0600));
        writer.writeBehind(4096, 8192, [&](int, int64_t, int64_t, unsigned flags) {
            return (flags & failing) ? -EIO : 0;
        });
        const std::string piece(3000, 'x');
        bool failed = false;
        for (int i = 0; i < 10 && !failed; ++i)
        {
            errno = 0;
            failed = !writer.append(piece.data(), piece.size());
        }
        ASSERT_TRUE(failed);
        EXPECT_EQ(errno, EIO);
        writer.abandon();
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"disk.img"});
        EXPECT_EQ(content(path), "last week");
    }
}

// With a flush, the temporary is flushed while it grows, not only at the
// commit; a flush that failed fails the commit with its errno (the system
// would not tell it to the commit's own flush again) and keeps the old file.
TEST(AtomicFile, WriteBehindFlushesTheTemporaryAsItGrows)
{
    for (const int answer : {0, -EIO})
    {
        SCOPED_TRACE(answer);
        TestSupport::TempDir dir;
        const std::string path = dir.file("disk.img");
        ASSERT_TRUE(Files::writeFileAtomically(path, "last week", 0644));
        Files::AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.open(0600));
        std::mutex mutex;
        std::condition_variable flushed;
        std::vector<ino_t> files;
        writer.writeBehind(4096, 8192, [](int, int64_t, int64_t, unsigned) { return 0; }, [&](int fd) {
            struct stat info{};
            ::fstat(fd, &info);
            std::lock_guard<std::mutex> lock(mutex);
            files.push_back(info.st_ino);
            flushed.notify_all();
            return answer;
        });
        struct stat temporary{};
        ASSERT_EQ(::stat(writer.temporaryPath().c_str(), &temporary), 0);
        const std::string data(3 * 8192, 'd');
        ASSERT_TRUE(writer.append(data.data(), data.size()));
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(flushed.wait_for(lock, std::chrono::minutes(1), [&] { return !files.empty(); }))
                << "no flush before the commit";
            EXPECT_EQ(files.front(), temporary.st_ino) << "the temporary is flushed";
        }
        errno = 0;
        EXPECT_EQ(writer.commit(), answer == 0);
        EXPECT_EQ(content(path), answer == 0 ? data : "last week");
        if (answer != 0)
        {
            EXPECT_EQ(errno, -answer);
        }
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"disk.img"}) << "no temporary stays";
    }
}

TEST(AtomicFile, LeftoverTemporariesAreFoundByTheirPrefix)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("hive.xml");
    EXPECT_EQ(Files::atomicTemporaryPrefix(path), dir.file(".hive.xml.tmp-"));
    EXPECT_EQ(Files::atomicTemporaryPrefix("hive.xml"), ".hive.xml.tmp-");
    // A writer that ended: a child already waited for.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string live = ".hive.xml.tmp-" + std::to_string(::getpid()) + "-3";
    const std::string stale = ".hive.xml.tmp-" + std::to_string(::getpid()) + "-4";
    for (const std::string& name : {".hive.xml.tmp-" + std::to_string(ended) + "-2", std::string(".hive.xml.tmp-x"),
                                    std::string("hive.xml"), std::string(".other.xml.tmp-1"), live, stale})
    {
        FILE* file = std::fopen(dir.file(name).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    // Untouched for two days: its number belongs to another process by now.
    const struct timespec old[2] = {{::time(nullptr) - 2 * 24 * 3600, 0}, {::time(nullptr) - 2 * 24 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(stale).c_str(), old, 0), 0);
    Files::removeAtomicTemporaries(path);
    // Only a live writer's temporary stays.
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{live, ".other.xml.tmp-1", "hive.xml"}));
}

TEST(AtomicFile, AsideCopiesNeverReplaceEachOther)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("settings.xml");
    for (const char* text : {"one", "two", "three"})
    {
        ASSERT_TRUE(Files::writeFileAtomically(path, text, 0600));
        EXPECT_FALSE(Files::moveAside(path).empty());
    }
    EXPECT_EQ(content(path + ".damaged.1"), "one");
    EXPECT_EQ(content(path + ".damaged.2"), "two");
    EXPECT_EQ(content(path + ".damaged.3"), "three");
    errno = 0;
    EXPECT_EQ(Files::moveAside(path), "");
    EXPECT_EQ(errno, ENOENT);
}

// A long write whose folder is renamed or removed meanwhile: the temporary
// goes with the folder and is removed there, and the commit puts nothing
// anywhere but at the path it was asked for.
TEST(AtomicFile, AFolderMovedDuringTheWriteKeepsNoTemporary)
{
    enum EEnd
    {
        eAbandon,
        eCommit,
        eDestroy
    };
    for (const EEnd end : {eAbandon, eCommit, eDestroy})
    {
        SCOPED_TRACE(end);
        TestSupport::TempDir dir;
        const std::string folder = dir.file("images");
        const std::string moved = dir.file("images.old");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/disk.img";
        ASSERT_TRUE(Files::writeFileAtomically(path, "last week", 0600));
        {
            Files::AtomicFileWriter writer(path);
            ASSERT_TRUE(writer.open(0600));
            EXPECT_TRUE(writer.append("new image", 9));
            EXPECT_TRUE(writer.folderInPlace());
            ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
            EXPECT_FALSE(writer.folderInPlace());
            EXPECT_EQ(folderEntries(moved).size(), 2u) << "the temporary went with its folder";
            if (end == eAbandon)
                writer.abandon();
            if (end == eCommit)
            {
                errno = 0;
                EXPECT_FALSE(writer.commit());
                EXPECT_EQ(errno, ENOENT);
                EXPECT_FALSE(writer.folderInPlace()) << "the failed commit still tells why";
            }
        }
        EXPECT_EQ(folderEntries(moved), std::vector<std::string>{"disk.img"});
        EXPECT_EQ(content(moved + "/disk.img"), "last week");
        EXPECT_FALSE(std::filesystem::exists(folder));
    }

    // A folder put back in its place under the same name is another folder.
    TestSupport::TempDir dir;
    const std::string folder = dir.file("images");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    Files::AtomicFileWriter writer(folder + "/disk.img");
    ASSERT_TRUE(writer.open(0600));
    ASSERT_EQ(::rename(folder.c_str(), dir.file("away").c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_FALSE(writer.commit());
    EXPECT_TRUE(folderEntries(folder).empty());
    EXPECT_TRUE(folderEntries(dir.file("away")).empty());

    // A folder removed with everything in it: nothing comes back.
    ASSERT_TRUE(writer.open(0600));
    EXPECT_TRUE(writer.append("x", 1));
    std::filesystem::remove_all(folder);
    errno = 0;
    EXPECT_FALSE(writer.commit());
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// The rename is only lasting once the folder holding it is flushed: both
// forms flush the file's data first and the folder last.
TEST(AtomicFile, TheFolderIsFlushedAfterTheFile)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("settings.xml");
    struct Case
    {
        const char* form;
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"whole", [&] { return Files::writeFileAtomically(path, "whole", 0600); }},
        {"streamed",
         [&] {
             Files::AtomicFileWriter writer(path);
             return writer.open(0600) && writer.append("streamed", 8) && writer.commit();
         }},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.form);
        const TestSupport::FsyncTrace trace = TestSupport::traceFsyncs(each.write);
        if (!trace.skipReason.empty())
            GTEST_SKIP() << trace.skipReason;
        EXPECT_TRUE(trace.workSucceeded);
        EXPECT_EQ(trace.calls, "fd") << "f: the file flushed, d: its folder";
        EXPECT_EQ(content(path), each.form);
    }
}
