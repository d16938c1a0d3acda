// The loop devices of the tests detach only what they attached. Test
// programs run side by side, and a loop number given back is taken again at
// once by another program's attach: a device detached behind a test's back
// (a sweep of another run, a stale detach by number) and its number taken
// again must never be detached or swapped by the test that had it first.
// Needs root; skips itself otherwise.

#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace
{

using TestSupport::runQuietly;
using TestSupport::shellQuoted;

// The file attached at a loop device node now, empty when none is.
std::string backingOf(const std::string& node)
{
    std::string file;
    std::getline(std::ifstream("/sys/block/" + node.substr(node.rfind('/') + 1) + "/loop/backing_file"), file);
    return file;
}

// Whether the node lets go of the file within a generous wait: the kernel
// finishes a detach only once the last opener closes, and other tests'
// rescans open every loop device for a moment.
bool letsGo(const std::string& node, const std::string& file)
{
    for (int tries = 0; tries < 1000; ++tries)
    {
        if (backingOf(node) != file)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(TestLoopDevice, DetachesAndSwapsOnlyTheDeviceItAttached)
{
    if (const std::string reason = TestSupport::loopSkipReason({"losetup"}); !reason.empty())
        GTEST_SKIP() << reason;
    const TestSupport::TempDir folder;
    for (const char* name : {"own.img", "stranger.img", "newcomer.img"})
        TestSupport::makeImage(folder.file(name), 1u << 20);
    const std::string own = std::filesystem::canonical(folder.file("own.img"));
    const std::string stranger = std::filesystem::canonical(folder.file("stranger.img"));
    const std::string newcomer = std::filesystem::canonical(folder.file("newcomer.img"));

    struct Case
    {
        const char* name;
        bool detachedBehindItsBack;
        bool strangerAttached; // at the number given back
    };
    const Case cases[] = {
        {"still its own", false, false},
        {"detached behind its back, the number taken again", true, true},
        {"detached behind its back, the number left free", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto loop = std::make_unique<TestSupport::LoopDevice>(own);
        ASSERT_TRUE(loop->available()) << loop->reason();
        const std::string node = loop->path();
        EXPECT_TRUE(loop->stillOwn());
        if (c.detachedBehindItsBack)
        {
            // As another program's attach would: under the lock, so that no
            // test takes the number in between.
            const TestSupport::LoopAttachLock lock;
            ASSERT_EQ(runQuietly("losetup --detach " + shellQuoted(node)), 0);
            ASSERT_TRUE(letsGo(node, own));
            if (c.strangerAttached)
            {
                ASSERT_EQ(runQuietly("losetup " + shellQuoted(node) + " " + shellQuoted(stranger)), 0);
            }
        }
        EXPECT_EQ(loop->stillOwn(), !c.detachedBehindItsBack);

        std::string why;
        const bool swapped = loop->swapTo(newcomer, why);
        EXPECT_EQ(swapped, !c.detachedBehindItsBack) << why;
        if (c.strangerAttached)
        {
            EXPECT_EQ(backingOf(node), stranger) << "the swap took the number from the file attached there since";
        }
        if (swapped)
        {
            EXPECT_TRUE(loop->stillOwn()) << "what it swapped in is its own";
        }
        else
        {
            EXPECT_NE(why.find(node + " is no longer the device this test attached"), std::string::npos) << why;
        }

        loop.reset();
        if (c.strangerAttached)
        {
            EXPECT_EQ(backingOf(node), stranger) << "the end of the test detached the file attached there since";
            const TestSupport::LoopAttachLock lock;
            if (backingOf(node) == stranger)
                runQuietly("losetup --detach " + shellQuoted(node));
        }
        // Another program may attach at the number given back, but never
        // with the files of this test.
        EXPECT_TRUE(letsGo(node, own));
        EXPECT_TRUE(letsGo(node, newcomer)) << "what it swapped in stayed attached";
    }
}

// A read-only device given another file under a held descriptor (the
// medium changed in its reader) is still the test's own and detaches at the
// end; one changed behind its back is left as it is, and no file is changed
// on it.
TEST(TestLoopDevice, AFileChangedThroughTheDeviceIsDetachedWithIt)
{
    if (const std::string reason = TestSupport::loopSkipReason({"losetup"}); !reason.empty())
        GTEST_SKIP() << reason;
    const TestSupport::TempDir folder;
    for (const char* name : {"first.img", "second.img", "stranger.img"})
        TestSupport::makeImage(folder.file(name), 1u << 20);
    const std::string first = std::filesystem::canonical(folder.file("first.img"));
    const std::string second = std::filesystem::canonical(folder.file("second.img"));
    const std::string stranger = std::filesystem::canonical(folder.file("stranger.img"));
    for (const bool behindItsBack : {false, true})
    {
        SCOPED_TRACE(behindItsBack ? "detached behind its back, the number taken again" : "still its own");
        auto loop = std::make_unique<TestSupport::LoopDevice>(first, "--read-only");
        ASSERT_TRUE(loop->available()) << loop->reason();
        const std::string node = loop->path();
        if (behindItsBack)
        {
            const TestSupport::LoopAttachLock lock;
            ASSERT_EQ(runQuietly("losetup --detach " + shellQuoted(node)), 0);
            ASSERT_TRUE(letsGo(node, first));
            ASSERT_EQ(runQuietly("losetup --read-only " + shellQuoted(node) + " " + shellQuoted(stranger)), 0);
        }
        std::string why;
        EXPECT_EQ(loop->changeFileTo(second, why), !behindItsBack) << why;
        if (behindItsBack)
        {
            EXPECT_EQ(backingOf(node), stranger) << "the file attached there since was changed";
        }
        else
        {
            EXPECT_EQ(backingOf(node), second);
            EXPECT_TRUE(loop->stillOwn()) << "what it changed to is its own";
        }
        loop.reset();
        if (behindItsBack)
        {
            EXPECT_EQ(backingOf(node), stranger) << "the end of the test detached the file attached there since";
            const TestSupport::LoopAttachLock lock;
            if (backingOf(node) == stranger)
                runQuietly("losetup --detach " + shellQuoted(node));
        }
        EXPECT_TRUE(letsGo(node, second)) << node << " stayed attached to the file changed to";
    }
}

// losetup warns of an image that does not fill its last sector on the same
// pipe as the device it attached: the device is the test's all the same,
// and goes with it.
TEST(TestLoopDevice, AnImageWithAPartialLastSectorIsAttachedAndDetached)
{
    if (const std::string reason = TestSupport::loopSkipReason({"losetup"}); !reason.empty())
        GTEST_SKIP() << reason;
    const TestSupport::TempDir folder;
    TestSupport::makeImage(folder.file("odd.img"), (1u << 20) + 100);
    const std::string image = std::filesystem::canonical(folder.file("odd.img"));
    std::string node;
    {
        const TestSupport::LoopDevice loop(image);
        ASSERT_TRUE(loop.available()) << loop.reason();
        node = loop.path();
        EXPECT_EQ(backingOf(node), image);
    }
    EXPECT_TRUE(letsGo(node, image)) << node << " stayed attached";
}

} // namespace
