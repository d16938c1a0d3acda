// The image check on real loop devices: a partitioned disk with a mounted
// ext4 volume, a blank whole disk and a read-only mount. Needs root to
// attach and mount; skips itself otherwise.

#include "app/KIVController.h"
#include "app/Operation/OperationBackupRestore.h"
#include "app/wizard/ImageFileCheck.h"
#include "app/wizard/KIVWizardPageBackupRestore.h"
#include "devices/Device.h"
#include "devices/DeviceManager.h"
#include "tests/app/wizard/WizardTestKit.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/PartitionedLoop.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace
{

using TestSupport::shellQuoted;
using WizardTest::PageHost;

// 8388608 bytes, the size of the blank disk; the restore images are measured against it.
constexpr uint64_t wholeBytes = 8 * 1024 * 1024;

// Sets up the devices and mounts first and the controller last, so that its device list can
// contain them. The three KIVDevice pointers are looked up in that controller and are not owned
// here.
class ImageCheckOnLoopDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip or a failed assertion here keeps the test body from running, but TearDown() still
        // runs and has to cope with a setup that stopped halfway.
        const std::string reason =
            TestSupport::loopSkipReason({"losetup", "sfdisk", "partx", "mkfs.ext4", "mount", "umount"});
        if (!reason.empty())
            GTEST_SKIP() << reason;

        // The partition covers sectors 2048 to 67583. At 512 bytes each it is 32 MiB long and ends
        // at 33 MiB, well inside the 48 MiB image.
        FParts = std::make_unique<TestSupport::PartitionedLoop>(
            FDir.file("parts.img"),
            TestSupport::PartitionedLoop::Layout{
                .table = "label: dos\nstart=2048,size=65536,type=83\n", .partitions = 1, .imageBytes = 48u << 20});
        ASSERT_TRUE(FParts->available()) << FParts->reason();
        ASSERT_TRUE(TestSupport::formatExt4(FParts->disk() + "p1", "kivimg", "7a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
        FMountPoint = FDir.file("mnt");
        std::filesystem::create_directories(FMountPoint);
        ASSERT_EQ(TestSupport::runQuietly("mount -t ext4 " + shellQuoted(FParts->disk() + "p1") + " " +
                                          shellQuoted(FMountPoint)),
                  0);
        // Recorded only once the mount has succeeded, so TearDown() unmounts nothing that was not
        // mounted.
        FMounted.push_back(FMountPoint);

        FWhole = std::make_unique<TestSupport::BlankLoopDevice>(wholeBytes);
        ASSERT_TRUE(FWhole->available()) << FWhole->reason();

        FReadOnly = FDir.file("ro");
        std::filesystem::create_directories(FReadOnly);
        // A file system mounted read-only turns root away too; a folder without write permission
        // would not, and this test runs as root.
        ASSERT_EQ(TestSupport::runQuietly("mount -t tmpfs -o ro,size=1m tmpfs " + shellQuoted(FReadOnly)), 0);
        FMounted.push_back(FReadOnly);

        FHost = std::make_unique<PageHost>();
        // The factory has to be in place before refreshDevices(), which fills the list that
        // byPath() searches.
        FHost->controller().setDeviceManagerFactory(&Devices::DeviceManager::create);
        FHost->controller().refreshDevices();
        FDisk = byPath(FParts->disk(), Devices::dcPhysical);
        FVolume = byPath(FParts->disk() + "p1", Devices::dcLogical);
        FWholeDisk = byPath(FWhole->path(), Devices::dcPhysical);
        ASSERT_NE(FDisk, nullptr);
        ASSERT_NE(FVolume, nullptr);
        ASSERT_NE(FWholeDisk, nullptr);
    }

    void TearDown() override
    {
        // The host goes first, with its pages and controller, then the mounts in reverse order.
        // The loop devices are released after that, when the members are destroyed, because a
        // mounted volume would keep its device busy.
        FHost.reset();
        for (auto mount = FMounted.rbegin(); mount != FMounted.rend(); ++mount)
            TestSupport::runQuietly("umount " + shellQuoted(*mount));
    }

    // Path and class must both match, so an entry with the same path but another class is passed
    // over. Returns null when nothing matches, which SetUp() turns into a failure.
    KIVDevice* byPath(const std::string& path, Devices::EDeviceClass deviceClass) const
    {
        KIVController& controller = FHost->controller();
        for (int index = 0; index < controller.getDeviceCount(); ++index)
        {
            KIVDevice* device = controller.getDevice(index);
            if (device->getPath() == path && device->getDevice()->getDeviceClass() == deviceClass)
                return device;
        }
        return nullptr;
    }

    static void writeFile(const std::string& path, uint64_t bytes)
    {
        std::ofstream(path, std::ios::binary).flush();
        std::filesystem::resize_file(path, bytes);
    }

    // Declared first and therefore destroyed last: the partitioned disk's image and the mount
    // points lie in this folder.
    TestSupport::TempDir FDir;
    // As a member it is set when the fixture is constructed, before SetUp() refreshes the devices.
    TestSupport::ScopedEnvironment FIncludeLoop{"KIVAPX_INCLUDE_LOOP", "1"};
    std::unique_ptr<TestSupport::PartitionedLoop> FParts;
    std::unique_ptr<TestSupport::BlankLoopDevice> FWhole;
    std::vector<std::string> FMounted;
    std::string FMountPoint;
    std::string FReadOnly;
    std::unique_ptr<PageHost> FHost;
    KIVDevice* FDisk = nullptr;
    KIVDevice* FVolume = nullptr;
    KIVDevice* FWholeDisk = nullptr;
};

// One image path tried for one device. The kind selects the operation class for the page, and
// fileKind is compared only when icNotAFile is expected.
struct LoopCase
{
    const char* name;
    KIVDevice* device;
    Operations::OperationKind kind;
    std::string path;
    Wizard::EImageCheck expected;
    // What the refusal of what is no regular file names.
    Files::EFileKind fileKind = Files::fkMissing;
};

TEST_F(ImageCheckOnLoopDevices, RefusesImagesOnTheirOwnDeviceDeviceNodesAndUnwritableFolders)
{
    const uint64_t wholeBlocks = FWholeDisk->getBlockCount();
    const uint32_t blockSize = FWholeDisk->getBlockSize();
    // Confirms that blocks times block size give the full 8388608 bytes, so the two images below
    // differ from the disk by exactly one block. With 512-byte blocks they are 8388096 and 8389120
    // bytes long.
    ASSERT_EQ(wholeBlocks * blockSize, wholeBytes);
    writeFile(FDir.file("exact.img"), wholeBytes);
    writeFile(FDir.file("less.img"), wholeBytes - blockSize);
    writeFile(FDir.file("more.img"), wholeBytes + blockSize);
    // 4096 bytes are also the wrong size for the 48 MiB disk, yet its case expects icOnDevice:
    // where the image lies is reported before its size.
    writeFile(FMountPoint + "/on-volume.img", 4096);

    const Operations::OperationKind backup = Operations::okRepairBackup;
    const Operations::OperationKind restore = Operations::okRepairRestore;
    // The table is built in the test body because device pointers and paths are known only after
    // SetUp(). The same self.img is refused for the volume and for the disk that holds it, while
    // the unrelated blank disk may be backed up to that folder.
    const LoopCase cases[] = {
        {"backup of the volume into itself", FVolume, backup, FMountPoint + "/self.img", Wizard::icOnDevice},
        {"backup of its disk into the volume", FDisk, backup, FMountPoint + "/self.img", Wizard::icOnDevice},
        {"backup of another disk into the volume", FWholeDisk, backup, FMountPoint + "/other.img", Wizard::icOK},
        {"backup onto a device node", FDisk, backup, FWhole->path(), Wizard::icNotAFile, Files::fkBlockDevice},
        {"backup onto a folder", FWholeDisk, backup, FMountPoint, Wizard::icNotAFile, Files::fkDirectory},
        {"backup into a read-only mount", FWholeDisk, backup, FReadOnly + "/x.img", Wizard::icNotWritable},
        {"restore of the exact size", FWholeDisk, restore, FDir.file("exact.img"), Wizard::icOK},
        {"restore one block short", FWholeDisk, restore, FDir.file("less.img"), Wizard::icWrongSize},
        {"restore one block long", FWholeDisk, restore, FDir.file("more.img"), Wizard::icWrongSize},
        {"restore from the disk's own volume", FDisk, restore, FMountPoint + "/on-volume.img", Wizard::icOnDevice},
        {"restore from a device node", FWholeDisk, restore, FParts->disk(), Wizard::icNotAFile,
         Files::fkBlockDevice},
    };
    for (const LoopCase& each : cases)
    {
        const Wizard::ImageCheckResult checked = Wizard::checkImageFile(each.kind, each.device, each.path);
        EXPECT_EQ(checked.check, each.expected) << each.name;
        if (each.expected == Wizard::icNotAFile)
        {
            EXPECT_EQ(checked.kind, each.fileKind) << each.name;
        }

        // The same through the page: a refusal shows its message and
        // changes nothing.
        std::unique_ptr<Operations::OperationBackupRestore> op;
        // A new operation for each case starts with an empty fileName, which is what lets the
        // checks below tell that a refusal stored nothing.
        if (each.kind == backup)
            op = std::make_unique<Operations::OperationBackup>(each.device->getIdentifier());
        else
            op = std::make_unique<Operations::OperationRestore>(each.device->getIdentifier());
        auto* page = new KIVWizardPageBackupRestore(FHost->frame(), KIVWizardPageBackupRestore::pageId,
                                                    wxDefaultPosition, wxSize(400, 300), wxTAB_TRAVERSAL);
        page->setOperation(op.get());
        FHost->show(page);
        WizardTest::ShownFileDialog dialog;
        WizardTest::ShownMessage message;
        const wxString answer = wxString::FromUTF8(each.path);
        if (each.expected == Wizard::icOK)
        {
            // The hook answers dialogs in the listed order. With the file dialog alone expected,
            // an unexpected message box would fail the case.
            wxTEST_DIALOG(WizardTest::clickOn(page->browse()), WizardTest::ExpectFileDialog(answer, wxID_OK, dialog));
            EXPECT_EQ(op->fileName, each.path) << each.name;
        }
        else
        {
            // A refused path must bring up two dialogs in this order: the file choice, then the
            // message with an OK button.
            wxTEST_DIALOG(WizardTest::clickOn(page->browse()), WizardTest::ExpectFileDialog(answer, wxID_OK, dialog),
                          WizardTest::ExpectMessageWindow(wxOK, message));
            EXPECT_EQ(message.count, 1) << each.name;
            EXPECT_TRUE(message.text.Contains(answer)) << each.name << ": " << message.text;
            EXPECT_EQ(op->fileName, "") << each.name;
            EXPECT_EQ(page->fileNameField()->GetValue(), "") << each.name;
        }
        // Destroyed before the iteration ends, while op, which the page was given as a plain
        // pointer, still exists.
        page->Destroy();
    }
    // Two cases named this path as a backup target, both directly and through the page.
    EXPECT_FALSE(std::filesystem::exists(FMountPoint + "/self.img")) << "the check writes no image";
}

} // namespace
