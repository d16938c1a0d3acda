/*
 * Checks Files::File on real files, a FIFO and a loop device: what each operation returns and
 * which errno lastError() holds afterwards. A File keeps its position, writable flag and last
 * error from one call to the next, so the order of calls within a test is part of what is tested.
 * writeTextFile prepares contents through a File of its own, and readAll reads them back through
 * the File under test, moving its position.
 */
#include "core/File.h"

#include "tests/support/LoopDevice.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

using Files::File;

// Since create empties an existing file, this also restores known contents between rounds. It
// opens without an exclusive claim but is itself refused while another File holds one on the path.
void writeTextFile(const std::string& path, const std::string& text)
{
    File file(path);
    ASSERT_TRUE(file.create(false)) << path << ": errno " << file.lastError();
    ASSERT_EQ(file.write(text.data(), static_cast<uint32_t>(text.size())), text.size());
}

// A size of -1, the answer of a closed file, is taken as 0; cast to size_t it would ask for a
// gigantic string. The text is cut to the bytes that really arrived, and the position is left
// behind them. The count is passed in 32 bits, which suits the small contents used here.
std::string readAll(File& file)
{
    std::string text(static_cast<size_t>(std::max<int64_t>(file.size(), 0)), '\0');
    file.seekTo(0);
    text.resize(file.read(text.data(), static_cast<uint32_t>(text.size())));
    return text;
}

TEST(File, ClosedFileRefusesEveryOperation)
{
    TestSupport::TempDir dir;
    File file(dir.file("never-opened"));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.isWritable());
    EXPECT_EQ(file.lastError(), 0u);

    char buffer[4] = {};
    // The rows run in order on one object, and some depend on it: flush leaves the error alone, so
    // it shows the EBADF of the close before it. The common return type turns false into 0; calls
    // that report a position or size fail with -1 instead. remove and open act on the path, which
    // is why they reach the file system and report ENOENT.
    const struct { const char* operation; std::function<int64_t()> call; int64_t result; uint32_t error; } cases[] = {
        {"read", [&] { return file.read(buffer, 4); }, 0, EINVAL},
        {"write", [&] { return file.write(buffer, 4); }, 0, EINVAL},
        {"tell", [&] { return file.tell(); }, -1, EINVAL},
        {"size", [&] { return file.size(); }, -1, EINVAL},
        {"seek", [&] { return file.seek(0, 0); }, -1, EINVAL},
        {"seekTo", [&] { return file.seekTo(0); }, 0, EINVAL},
        {"truncate", [&] { return file.truncate(0); }, 0, EINVAL},
        {"moreAvailable", [&] { return file.moreAvailable(); }, 0, EINVAL},
        {"close", [&] { file.close(); return 0; }, 0, EBADF},
        {"flush", [&] { file.flush(); return 0; }, 0, EBADF}, // changes nothing: still close's error
        {"remove of a missing file", [&] { return file.remove(); }, 0, ENOENT},
        {"open of a missing file", [&] { return file.open(false, false); }, 0, ENOENT},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.call(), c.result) << c.operation;
        EXPECT_EQ(file.lastError(), c.error) << c.operation;
    }
    EXPECT_FALSE(file.isOpen());
}

TEST(File, OpenFileRefusesASecondOpenAndRemoval)
{
    TestSupport::TempDir dir;
    writeTextFile(dir.file("a.txt"), "first");
    File file(dir.file("a.txt"));
    ASSERT_TRUE(file.open(false, false));
    EXPECT_FALSE(file.isWritable());

    // Asks for writing although the first opening is read-only, so a refused open that still
    // altered the flag would show in isWritable below.
    EXPECT_FALSE(file.open(true, false));
    EXPECT_EQ(file.lastError(), uint32_t(EINVAL));
    // create would empty the file, so this refusal has to come before the file is touched; readAll
    // below still finds "first".
    EXPECT_FALSE(file.create(false));
    EXPECT_EQ(file.lastError(), uint32_t(EINVAL));
    EXPECT_FALSE(file.remove());
    EXPECT_EQ(file.lastError(), uint32_t(EINVAL));
    // The first opening is kept.
    EXPECT_FALSE(file.isWritable());
    EXPECT_EQ(readAll(file), "first");

    file.close();
    EXPECT_EQ(file.lastError(), 0u);
    EXPECT_FALSE(file.isWritable()); // closing keeps the flag as it was
    EXPECT_TRUE(file.remove());
    EXPECT_EQ(::access(dir.file("a.txt").c_str(), F_OK), -1);
}

TEST(File, CreateEmptiesAndReopens)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("data.bin");
    // Longer than the ten bytes written next, so a create that failed to empty the file would
    // leave a visible tail.
    writeTextFile(path, "a longer first content");

    File file(path);
    ASSERT_TRUE(file.create(false));
    EXPECT_TRUE(file.isWritable());
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(file.write("0123456789", 10), 10u);
    EXPECT_EQ(file.tell(), 10);
    file.close();

    ASSERT_TRUE(file.open(false, false));
    EXPECT_FALSE(file.isWritable());
    EXPECT_EQ(readAll(file), "0123456789");
    char byte = 0;
    EXPECT_EQ(file.write(&byte, 1), 0u); // opened for reading only
    // The descriptor is open and the system refuses the write, hence EBADF; a closed File answers
    // EINVAL.
    EXPECT_EQ(file.lastError(), uint32_t(EBADF));
    file.close();

    ASSERT_TRUE(file.open(true, false));
    EXPECT_TRUE(file.isWritable());
    // Opening for writing keeps the contents: "ab" replaces only bytes 5 and 6, giving
    // "01234ab789". Reading it back shows that a writable File can also read.
    ASSERT_TRUE(file.seekTo(5));
    EXPECT_EQ(file.write("ab", 2), 2u);
    EXPECT_EQ(readAll(file), "01234ab789");
}

TEST(File, SeekTellAndTruncate)
{
    TestSupport::TempDir dir;
    writeTextFile(dir.file("hundred"), std::string(100, 'x'));
    File file(dir.file("hundred"));
    ASSERT_TRUE(file.open(true, false));

    // Each row goes to start, then seeks by offset: whence 0 counts from the beginning, 1 from the
    // current position, 2 from the end. From 50, an offset of -50 lands on 0 and is allowed; from
    // 30, -31 would land on -1, so it is refused and the position stays at 30.
    const struct { int64_t start; int64_t offset; int whence; int64_t result; uint32_t error; int64_t after; } cases[] = {
        {0, 10, 0, 10, 0, 10},
        {50, 5, 1, 55, 0, 55},
        {50, -50, 1, 0, 0, 0},
        {0, -10, 2, 90, 0, 90},    // whence 2 adds the offset to the size
        {0, 20, 2, 120, 0, 120},   // past the end is allowed
        {30, -1, 0, -1, EINVAL, 30},
        {30, -31, 1, -1, EINVAL, 30},
        {30, 5, 3, -1, EINVAL, 30}, // unknown whence: no move
        {30, 5, -1, -1, EINVAL, 30},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(file.seek(c.start, 0), c.start);
        EXPECT_EQ(file.seek(c.offset, c.whence), c.result) << c.offset << " whence " << c.whence;
        EXPECT_EQ(file.lastError(), c.error) << c.offset << " whence " << c.whence;
        EXPECT_EQ(file.tell(), c.after) << c.offset << " whence " << c.whence;
    }

    // The largest unsigned value does not fit a signed file offset and has to be refused, not
    // turned into -1.
    EXPECT_FALSE(file.seekTo(~uint64_t(0)));
    EXPECT_EQ(file.lastError(), uint32_t(EINVAL));

    file.seekTo(10);
    EXPECT_TRUE(file.moreAvailable());
    // skip returns the number of bytes skipped, not the new position, which is 10 + 85 = 95.
    EXPECT_EQ(file.skip(85), 85);
    EXPECT_EQ(file.skip(0), 0);

    // The position, 95, lies beyond the new end. After the cut it is 40, so nothing more is
    // available.
    ASSERT_TRUE(file.truncate(40));
    EXPECT_EQ(file.lastError(), 0u);
    EXPECT_EQ(file.size(), 40);
    EXPECT_EQ(file.tell(), 40);
    EXPECT_FALSE(file.moreAvailable());
    ASSERT_TRUE(file.truncate(64));
    EXPECT_EQ(file.size(), 64);
    EXPECT_FALSE(file.truncate(~uint64_t(0)));
    EXPECT_EQ(file.size(), 64);
}

TEST(File, ExclusiveClaimsRefuseOtherOpens)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("shared.txt");

    // Claims are checked between two File objects of the same process. Two shared ones go
    // together; an exclusive one on either side refuses the second.
    const struct
    {
        const char* name;
        bool firstExclusive;
        bool secondCreates; // else opens
        bool secondExclusive;
        bool secondSucceeds;
    } cases[] = {
        {"two shared opens", false, false, false, true},
        {"shared create beside a shared open", false, true, false, true},
        {"exclusive open beside a shared open", false, false, true, false},
        {"exclusive create beside a shared open", false, true, true, false},
        {"shared open beside an exclusive open", true, false, false, false},
        {"shared create beside an exclusive open", true, true, false, false},
        {"exclusive open beside an exclusive open", true, false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous round's File objects are gone by now. An exclusive claim still held would
        // refuse the create in this helper.
        writeTextFile(path, "keep me");
        File first(path);
        ASSERT_TRUE(first.open(false, c.firstExclusive));
        File second(path);
        const bool opened = c.secondCreates ? second.create(c.secondExclusive) : second.open(false, c.secondExclusive);
        EXPECT_EQ(opened, c.secondSucceeds);
        // A successful shared create has emptied the file, so the check for "keep me" applies only
        // to refusals.
        if (c.secondSucceeds)
            continue;
        EXPECT_EQ(second.lastError(), uint32_t(EBUSY));
        EXPECT_FALSE(second.isOpen());
        EXPECT_EQ(readAll(first), "keep me") << "a refused create must not empty the file";
    }

    // Once the claim is given up, the file is free again.
    File holder(path);
    ASSERT_TRUE(holder.create(true));
    File other(path);
    EXPECT_FALSE(other.open(false, false));
    holder.close();
    // The same object was refused a moment ago: a failed open leaves it usable for another try.
    EXPECT_TRUE(other.open(false, true));
}

TEST(File, PathsThatAreNoFiles)
{
    TestSupport::TempDir dir;
    writeTextFile(dir.file("plain"), "x");
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    // The system lets a directory be opened for reading, so EISDIR in the first row has to come
    // from a check of File's own. The writable column is used only by the rows that open.
    const struct { const char* name; std::string path; bool create; bool writable; uint32_t error; } cases[] = {
        {"a directory opened for reading", dir.path(), false, false, EISDIR},
        {"a directory opened for writing", dir.path(), false, true, EISDIR},
        {"a directory created", dir.path(), true, true, EISDIR},
        {"below a file", dir.file("plain/inside"), true, true, ENOTDIR},
        {"in a missing directory", dir.file("missing/new"), true, true, ENOENT},
        {"a link loop", dir.file("loop"), false, false, ELOOP},
        {"a name too long", dir.file(std::string(300, 'n')), true, true, ENAMETOOLONG},
    };
    for (const auto& c : cases)
    {
        File file(c.path);
        EXPECT_FALSE(c.create ? file.create(false) : file.open(c.writable, false)) << c.name;
        EXPECT_EQ(file.lastError(), c.error) << c.name;
        EXPECT_FALSE(file.isOpen()) << c.name;
        EXPECT_FALSE(file.isWritable()) << c.name;
    }
}

TEST(File, ReadingWaitsForTheWholeCountFromAPipe)
{
    TestSupport::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer hands the bytes over in three pieces; the reader must collect
    // them all in one read and then see the end.
    std::thread writer([&] {
        // Opening a FIFO for writing blocks until a reader opens it, and the reader's open waits
        // likewise. The two opens therefore need separate threads.
        const int handle = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        for (const char* piece : {"abc", "de", "fgh"})
        {
            ASSERT_GT(::write(handle, piece, std::strlen(piece)), 0);
            // The pause lets the reader drain the pipe between pieces, so a single system read
            // would typically return just 3 of the 8 bytes.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(handle);
    });
    File file(fifo);
    ASSERT_TRUE(file.open(false, false));
    char buffer[16] = {};
    EXPECT_EQ(file.read(buffer, 8), 8u);
    EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
    // Once the writer has closed its end, a read of 0 bytes means the end of the data and is no
    // error.
    EXPECT_EQ(file.read(buffer, 8), 0u);
    EXPECT_EQ(file.lastError(), 0u);
    writer.join();
}

TEST(File, BlockDeviceSizeIsTheDeviceSize)
{
    TestSupport::TempDir dir;
    const std::string image = dir.file("device.img");
    {
        File file(image);
        ASSERT_TRUE(file.create(false));
        ASSERT_TRUE(file.truncate(3 << 20));
    }
    TestSupport::LoopDevice loop(image);
    if (!loop.available())
        GTEST_SKIP() << "loop device test skipped: " << loop.reason();

    File device(loop.path());
    ASSERT_TRUE(device.open(false, false)) << "errno " << device.lastError();
    EXPECT_EQ(device.size(), 3 << 20);
    // Seeking from the end has to use the device's size: 3145728 - 512 = 3145216, which leaves the
    // last 512 bytes available.
    EXPECT_EQ(device.seek(-512, 2), (3 << 20) - 512);
    EXPECT_TRUE(device.moreAvailable());
}

} // namespace
