/*
 * Drives LogDispatcherFile against real files, links and devices and reads back what landed on
 * disk. The tests cover which targets it creates, replaces or refuses, what it tells on standard
 * error, and whether lines stay whole while threads log and the file changes. Where messages
 * matter, StderrCapture is set up before the dispatcher, because the target is already opened or
 * refused in the constructor. Many checks read the file while the dispatcher still has it open, so
 * they also rely on lines being flushed.
 */
#include "core/LogDispatcherFile.h"
#include "core/LogDispatcherHold.h"
#include "core/LogDispatcherMultiplex.h"

#include "tests/support/LoopDevice.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/TestLogLine.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using TestSupport::StderrCapture;
using TestSupport::TempDir;
using TestSupport::TestLogLine;

// Gives each char a wchar_t of its own, which fits ASCII paths. A multi-byte UTF-8 character would
// become several wide ones.
std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// A missing file reads as "", just like an empty one, so tests that must tell them apart also ask
// hasFile or lstat.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // the function returns. Earlier content is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// The newline at the end adds no empty last line: "a\nb\n" gives two entries, so the size is the
// number of log lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(LogDispatcherFile, WritesOneLinePerDispatchIntoNewFolders)
{
    TempDir dir;
    const std::string path = dir.file("a/b/debug.log");
    Log::LogDispatcherFile file(wide(path));
    ASSERT_TRUE(file.hasFile());
    const TestLogLine first(Log::levInfo, "first line");
    file.dispatch(first);
    file.dispatch(TestLogLine(Log::levError, "second line"));

    // The dispatcher is still open here, so both lines must have reached the file without waiting
    // for a close.
    const std::string text = readFile(path);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], first.format(true));
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(file.fileName(), wide(path));
}

TEST(LogDispatcherFile, ReplacesAnOldFileAndALinkButNeverTheLinksTarget)
{
    TempDir dir;
    const std::string old = dir.file("old.log");
    writeFile(old, "old content\n");
    Log::LogDispatcherFile replaced(wide(old));
    // The old content goes when the file is opened, before a first line is sent.
    EXPECT_EQ(readFile(old), "");

    const std::string users = dir.file("users-notes.txt");
    const std::string link = dir.file("link.log");
    writeFile(users, "precious\n");
    ASSERT_EQ(::symlink(users.c_str(), link.c_str()), 0);
    Log::LogDispatcherFile throughLink(wide(link));
    throughLink.dispatch(TestLogLine(Log::levInfo, "logged"));
    struct stat status{};
    // lstat looks at the name itself. stat would follow a link that was left in place and report
    // its regular target, and the check below would pass wrongly.
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode)) << "the link gives way to a log file of its own";
    EXPECT_EQ(readFile(users), "precious\n");
    EXPECT_NE(readFile(link).find("logged"), std::string::npos);
}

TEST(LogDispatcherFile, SetFileNameKeepsTheSameFileAndStartsANewOneEmpty)
{
    TempDir dir;
    const std::string first = dir.file("first.log");
    const std::string second = dir.file("second.log");
    writeFile(second, "stale\n");
    Log::LogDispatcherFile file(wide(first));
    file.dispatch(TestLogLine(Log::levInfo, "kept"));
    // Naming the current file again must not start it anew: "kept" has to survive next to
    // "appended", which makes two lines.
    file.setFileName(wide(first));
    file.dispatch(TestLogLine(Log::levInfo, "appended"));
    EXPECT_EQ(linesOf(readFile(first)).size(), 2u);

    file.setFileName(wide(second));
    file.setFlushAlways(false);
    file.dispatch(TestLogLine(Log::levInfo, "new"));
    // With flushing off the line may still sit in a buffer. Turning it on again has to bring it to
    // disk, since the file is read next without closing the dispatcher. A count of one also shows
    // that "stale" is gone.
    file.setFlushAlways(true);
    EXPECT_EQ(linesOf(readFile(second)).size(), 1u);
    EXPECT_EQ(linesOf(readFile(first)).size(), 2u);
}

TEST(LogDispatcherFile, DevNullDiscardsAndStaysADevice)
{
    StderrCapture err;
    Log::LogDispatcherFile file(L"/dev/null");
    EXPECT_TRUE(file.hasFile());
    file.dispatch(TestLogLine(Log::levInfo, "gone"));
    struct stat status{};
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    // A dispatcher that replaced this path as it replaces an old log would leave a regular file
    // here.
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(err.text(), "");
}

TEST(LogDispatcherFile, AFullDeviceIsToldOnceOnStandardError)
{
    StderrCapture err;
    {
        // On Linux this device opens normally and fails writes with ENOSPC, so the trouble starts
        // after a successful open. The inner scope ends the dispatcher before the text is read, so
        // a message from closing would be counted too: 20 lines, one message.
        Log::LogDispatcherFile file(L"/dev/full");
        for (int i = 0; i < 20; ++i)
            file.dispatch(TestLogLine(Log::levInfo, "line " + std::to_string(i)));
    }
    const std::string text = err.text();
    EXPECT_EQ(countOf(text, "\n"), 1u) << text;
    EXPECT_NE(text.find("/dev/full"), std::string::npos) << text;
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
}

TEST(LogDispatcherFile, RefusedTargetsStayUntouchedDirectlyAndThroughALink)
{
    TempDir dir;
    // Nobody reads from this FIFO. A plain blocking open for writing would wait for a reader and
    // hang the test, so the kind of target has to be found out without one.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    const std::string socketPath = dir.file("socket");
    const int bound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy writes no NUL. The zero-filled address supplies it, because at most one byte less than
    // the array's size is written.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Target
    {
        std::string name;
        std::string path;
        // The words expected behind "is " in the message, article included.
        std::string kind;
    };
    std::vector<Target> targets = {{"FIFO", fifo, "a FIFO"}, {"socket", socketPath, "a socket"},
                                   {"directory", folder, "a directory"}};

    // Not every machine lets the test set up a loop device. Without one the other three kinds
    // still run and a note tells why. The size must match the read at the end of the test.
    TestSupport::BlankLoopDevice disk(1 << 20);
    if (disk.available())
        targets.push_back({"block device", disk.path(), "a block device"});
    else
        std::cout << "[ note ] no block device case: " << disk.reason() << "\n";

    for (const auto& target : targets)
        for (const bool throughLink : {false, true})
        {
            // Each target is tried twice, by its own path and through a symbolic link in the
            // temporary folder.
            std::string name = target.path;
            if (throughLink)
            {
                name = dir.file("link-to-" + target.name);
                ASSERT_EQ(::symlink(target.path.c_str(), name.c_str()), 0);
            }
            struct stat before{};
            // stat follows links, so this describes the target in both rounds and can be compared
            // with the state afterwards.
            ASSERT_EQ(::stat(target.path.c_str(), &before), 0);

            StderrCapture err;
            {
                Log::LogDispatcherFile file(wide(name));
                EXPECT_FALSE(file.hasFile()) << name;
                file.dispatch(TestLogLine(Log::levInfo, "must not arrive"));
                // The empty name lies between the two attempts, so that the next call starts on
                // the target afresh.
                file.setFileName(L"");
                file.setFileName(wide(name)); // the same refusal again, still told only once per start
            }
            const std::string text = err.text();
            // Two messages: one from the constructor and one from naming the target again. The
            // line dispatched in between must not add a third.
            EXPECT_EQ(countOf(text, "is " + target.kind), 2u) << name << ": " << text;

            struct stat after{};
            // Asks about the name as given, so a link that was deleted or replaced shows even when
            // its target is unharmed.
            ASSERT_EQ(::lstat(name.c_str(), &after), 0) << name << " was deleted";
            if (throughLink)
            {
                EXPECT_TRUE(S_ISLNK(after.st_mode)) << name;
            }
            ASSERT_EQ(::stat(target.path.c_str(), &after), 0);
            // A target deleted and made anew would be expected to show another inode, and one
            // replaced by a log file another mode.
            EXPECT_EQ(after.st_ino, before.st_ino) << name;
            EXPECT_EQ(after.st_mode, before.st_mode) << name;
        }
    ::close(bound);

    if (disk.available())
    {
        const int fd = ::open(disk.path().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::vector<char> bytes(1 << 20);
        ASSERT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        ::close(fd);
        // The blank disk reads as zeros, so a single byte of log text would lower the count.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), ssize_t(bytes.size())) << "the disk was written";
    }
}

TEST(LogDispatcherFile, ACreateThatFailsIsToldAndDropsLines)
{
    TempDir dir;
    // A regular file stands where a folder is needed, so making the path below it fails with
    // ENOTDIR, which is 20 on Linux. The file itself must keep its "x".
    const std::string blocker = dir.file("plain-file");
    writeFile(blocker, "x");
    StderrCapture err;
    Log::LogDispatcherFile file(wide(blocker + "/under/a/file.log"));
    EXPECT_FALSE(file.hasFile());
    file.dispatch(TestLogLine(Log::levInfo, "dropped"));
    EXPECT_NE(err.text().find("cannot create: Not a directory (20)"), std::string::npos) << err.text();
    EXPECT_EQ(readFile(blocker), "x");
}

// Threads log through a multiplexer with a hold and a file while another
// thread changes the members and the file under them.
TEST(LogDispatcherFile, LinesStayWholeAndInOrderWhileTheFileChanges)
{
    TempDir dir;
    const std::string names[] = {dir.file("a.log"), dir.file("b.log")};
    auto multiplex = std::make_shared<Log::LogDispatcherMultiplex>();
    auto hold = std::make_shared<Log::LogDispatcherHold>();
    auto file = std::make_shared<Log::LogDispatcherFile>(wide(names[0]));
    multiplex->add(hold);
    multiplex->add(file);

    constexpr int writers = 4;
    constexpr int linesEach = 400;
    // Counts the writers still at work. The changer stops when it reaches 0, so the changes go on
    // for as long as lines are being sent.
    std::atomic<int> running{writers};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < linesEach; ++i)
                multiplex->dispatch(TestLogLine(Log::levInfo, "writer " + std::to_string(w) + " line " + std::to_string(i) + " end"));
            --running;
        });
    std::thread changer([&] {
        auto extra = std::make_shared<Log::LogDispatcherFile>(wide(dir.file("extra.log")));
        for (int round = 0; running > 0; ++round)
        {
            multiplex->add(extra);
            // Names alternate every two rounds and flushing every three, so both files meet both
            // settings: round 0 sets a.log with flushing on, round 3 b.log with it on.
            file->setFileName(wide(names[round % 2]));
            file->setFlushAlways(round % 3 == 0);
            multiplex->remove(extra);
        }
    });
    for (auto& t : threads)
        t.join();
    changer.join();
    // Lines written while flushing was off must be on disk before the files are read below.
    file->setFlushAlways(true);

    auto all = std::make_shared<Log::LogDispatcherMultiplex>();
    struct Counter : Log::LogDispatcher
    {
        // The number expected next from each writer. Writers are followed separately because their
        // lines may mix in the hold. An entry starts at 0 and, if the order holds, ends as the
        // count of lines seen, here 400.
        std::map<int, int> next;
        bool inOrder = true;
        void dispatch(const Log::Loggable& line) override
        {
            int w = 0, i = 0;
            std::sscanf(line.messageText().c_str(), "writer %d line %d", &w, &i);
            inOrder = inOrder && next[w] == i;
            next[w] = i + 1;
        }
        void flush() override {}
    };
    auto counter = std::make_shared<Counter>();
    // The hold stayed a member throughout, so completeness is checked here and not in the files.
    hold->replay(counter);
    EXPECT_TRUE(counter->inOrder);
    for (int w = 0; w < writers; ++w)
        EXPECT_EQ(counter->next[w], linesEach) << "the hold misses lines of writer " << w;

    // Changing to a file starts it empty, so each holds just part of the lines. What remains to
    // check is that lines are whole and that a writer's numbers rise: 5, 6, 90 is fine, 90, 6 is
    // not.
    for (const auto& name : names)
    {
        std::map<int, int> last;
        for (const auto& line : linesOf(readFile(name)))
        {
            int w = -1, i = -1;
            const size_t at = line.find(": writer ");
            ASSERT_NE(at, std::string::npos) << line;
            ASSERT_EQ(std::sscanf(line.c_str() + at, ": writer %d line %d end", &w, &i), 2) << line;
            // sscanf returns 2 once both numbers are read, whether or not "end" follows, so a line
            // cut short has to be caught here.
            ASSERT_EQ(line.substr(line.size() - 4), " end") << line;
            if (last.count(w))
            {
                EXPECT_GT(i, last[w]) << name;
            }
            last[w] = i;
        }
    }
}

TEST(LogDispatcherFile, AFileAnotherDispatcherWritesIsLeftWhole)
{
    TempDir dir;
    const std::string path = dir.file("debug.log");
    Log::LogDispatcherFile running(wide(path));
    running.dispatch(TestLogLine(Log::levInfo, "from the running copy"));
    const std::string before = readFile(path);

    StderrCapture capture;
    // Both dispatchers live in one process, so the file in use must be noticed there too. A lock
    // that belongs to the process, such as a classic fcntl record lock, would let the second one
    // in.
    Log::LogDispatcherFile later(wide(path));
    EXPECT_FALSE(later.hasFile());
    later.dispatch(TestLogLine(Log::levInfo, "from the later copy"));
    EXPECT_EQ(readFile(path), before);
    // The refused dispatcher must not disturb the first one, whose file goes on growing.
    running.dispatch(TestLogLine(Log::levInfo, "still written"));
    EXPECT_NE(readFile(path).find("still written"), std::string::npos);
}

TEST(LogDispatcherFile, AHardLinkedFileIsUnlinkedNotEmptied)
{
    TempDir dir;
    const std::string users = dir.file("notes.txt");
    const std::string path = dir.file("debug.log");
    writeFile(users, "precious\n");
    // Both names now share one inode. Truncating debug.log would empty notes.txt as well, so the
    // name has to be removed and a new file made under it.
    ASSERT_EQ(::link(users.c_str(), path.c_str()), 0);
    Log::LogDispatcherFile file(wide(path));
    ASSERT_TRUE(file.hasFile());
    EXPECT_EQ(readFile(users), "precious\n");
    EXPECT_EQ(readFile(path), "");
}
