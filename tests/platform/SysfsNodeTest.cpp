#include "platform/SysfsNode.h"

#include "platform/SysRoot.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

TEST(SysfsNode, UnitSerialPage)
{
    using namespace std::string_literals;
    const struct
    {
        const char* name;
        std::string page;
        std::string serial;
    } cases[] = {
        {"padded serial", "\x00\x80\x00\x14"s + "    WD-WCAPW0493929 ", "WD-WCAPW0493929"},
        {"length shorter than the bytes", "\x00\x80\x00\x04"s + "ABCDEFGH", "ABCD"},
        {"length longer than the bytes", "\x00\x80\x00\x40"s + "XYZ", "XYZ"},
        {"NUL padding", "\x00\x80\x00\x08"s + "S1\0\0\0\0\0\0"s, "S1"},
        {"empty serial", "\x00\x80\x00\x00"s, ""},
        {"another page", "\x00\x83\x00\x04"s + "ABCD", ""},
        {"header cut short", "\x00\x80\x00"s, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::unitSerialOfVPDPage(c.page), c.serial) << c.name;
}

TEST(SysfsNode, DeviceNumbersLeadToTheirDevice)
{
    TestSupport::TempDir folder;
    const std::string device = folder.path() + "/sys/devices/pci0000:00/0000:00:04.0/virtio1/block/vda";
    fs::create_directories(device);
    fs::create_directories(folder.path() + "/sys/dev/block");
    fs::create_symlink("../../devices/pci0000:00/0000:00:04.0/virtio1/block/vda",
                       folder.path() + "/sys/dev/block/254:0");
    const Platform::SysRoot root(folder.path());

    std::string sysPath;
    EXPECT_EQ(Platform::sysPathOfDeviceNumber(root, true, 254, 0, sysPath), 0);
    EXPECT_EQ(sysPath, "/devices/pci0000:00/0000:00:04.0/virtio1/block/vda");
    EXPECT_EQ(Platform::busTokenOf(sysPath, "vda"), "virtio");
    // The same number of a character device is another device.
    EXPECT_EQ(Platform::sysPathOfDeviceNumber(root, false, 254, 0, sysPath), -ENOENT);
    EXPECT_EQ(Platform::sysPathOfDeviceNumber(root, true, 254, 16, sysPath), -ENOENT);
}
