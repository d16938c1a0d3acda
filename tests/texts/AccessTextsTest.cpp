// The access line of a device says why the system refused it: only a process
// without root rights is told to start with them; a process that has them
// hears that the device is busy, write-protected or locked away.

#include "app/Operation/KIVDevice.h"
#include "tests/app/ScriptedDevices.h"
#include "tests/support/AsNobody.h"
#include "tests/texts/ShippedTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

namespace TextsTest
{
namespace
{

// The words that must not turn up in any line shown to a process that already has root rights.
const std::string askForRoot = "start KIVAPX with root rights";

// One scripted access state and the wording expected for it. The refusal is an errno value, with 0
// for a device that gave no error.
struct AccessCase
{
    bool read;
    bool write;
    int refusal;
    std::string line; // the access text of disks and volumes alike
};

// The access texts of a disk and a volume with that access, one per line:
// the device list's line, then the information lines of both.
std::string accessLines(ShippedTranslation& texts, AppTest::ScriptedDeviceManager& devices, const AccessCase& c)
{
    AppTest::ScriptedPhysicalDevice& disk = devices.addDisk("PD:/devices/virtual/block/loop3");
    AppTest::ScriptedLogicalDevice& volume = devices.addVolume("LD:/devices/virtual/block/loop3/loop3p1");
    for (AppTest::ScriptedCommon* common : {&disk.common, &volume.common})
    {
        // Disk and volume get the same state, so a single expected wording serves all three lines
        // that are compared.
        common->readAccess = c.read;
        common->writeAccess = c.write;
        common->accessRefusal = c.refusal;
    }
    // Each device exports into a set of its own, so the volume's line cannot pick up a variable
    // that only the disk has set.
    Translation::VariableSet diskVariables;
    KIVPhysicalDevice(&disk).exportVariables(diskVariables);
    Translation::VariableSet volumeVariables;
    KIVLogicalDevice(&volume).exportVariables(volumeVariables);
    return texts.text("WindowMain.PhysicalDeviceLine3", &diskVariables) + "\n" +
           texts.text("WindowMain.PhysicalDeviceInfoLine6", &diskVariables) + "\n" +
           texts.text("WindowMain.LogicalDeviceInfoLine6", &volumeVariables) + "\n";
}

// Builds the three lines in the order accessLines joins them: the bare wording, then the disk's
// and the volume's information line with their fixed beginnings. The node /dev/loop3p1 is the last
// part of the volume's path in accessLines, so the two must change together.
void expectLines(const std::string& lines, const AccessCase& c, const std::string& who)
{
    const std::string expected = c.line + "\n" + "Access: " + c.line + "\n" + "Device node: /dev/loop3p1   Access: " +
                                 c.line + "\n";
    EXPECT_EQ(lines, expected) << who << ", errno " << c.refusal;
}

TEST(AccessTexts, RootIsToldWhyTheSystemRefused)
{
    // The wording depends on the rights of the running process, so this half can only be observed
    // as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "tells what a process with root rights sees; runs only as root";
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    AppTest::ScriptedDeviceManager devices;
    // The same errno is tried with and without read access, since the first words and the reason
    // vary separately: EBUSY gives "No access" or "Read-only access" with one reason. A read-only
    // device with no errno counts as write-protected, just like EROFS, and EIO stands for errors
    // without a wording of their own.
    const AccessCase cases[] = {
        {true, true, 0, "Read and write access"},
        {false, false, EPERM, "No access: refused even to root (sandbox or locked device)"},
        {false, false, EACCES, "No access: refused even to root (sandbox or locked device)"},
        {false, false, EBUSY, "No access: the device is in use by another program"},
        {true, false, EBUSY, "Read-only access: the device is in use by another program"},
        {true, false, EROFS, "Read-only access: the device is write-protected"},
        {true, false, 0, "Read-only access: the device is write-protected"},
        {true, false, EPERM, "Read-only access: refused even to root (sandbox or locked device)"},
        {false, false, ENOENT, "No access: the device is missing (press Rescan)"},
        {false, false, EIO, "No access: the system refused to open the device"},
    };
    for (const AccessCase& c : cases)
    {
        const std::string lines = accessLines(texts, devices, c);
        expectLines(lines, c, "root");
        EXPECT_EQ(lines.find(askForRoot), std::string::npos) << lines;
    }
}

// The counterpart for a process without rights: EACCES and EPERM now lead to the advice to start
// with root rights, while EROFS and EBUSY keep the reasons root hears, because more rights would
// not help there.
TEST(AccessTexts, AUserWithoutRightsIsAskedToStartWithThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become the unprivileged user 65534";
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    AppTest::ScriptedDeviceManager devices;
    const AccessCase cases[] = {
        {false, false, EACCES, "No access: start KIVAPX with root rights (see Help)"},
        {false, false, EPERM, "No access: start KIVAPX with root rights (see Help)"},
        {true, false, EACCES, "Read-only access: start KIVAPX with root rights (see Help)"},
        {true, false, EROFS, "Read-only access: the device is write-protected"},
        {false, false, EBUSY, "No access: the device is in use by another program"},
    };
    // The child only collects texts and hands them back as one string. The comparing is done
    // afterwards in this process, where a failed expectation counts for the test. Texts and
    // devices are set up before the switch, while root rights are still there.
    const TestSupport::NobodyOutcome child = TestSupport::asNobody([&](std::string& all) {
        for (const AccessCase& c : cases)
            all += accessLines(texts, devices, c);
        return 0;
    });
    // Checked before the output is taken apart, so a child that broke off is reported as such and
    // not as a wrong wording.
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.exitCode, 0);
    const std::string& all = child.output;
    size_t at = 0;
    for (const AccessCase& c : cases)
    {
        std::string lines;
        // accessLines writes three lines for a case, so the five cases give fifteen lines, taken
        // off three at a time in the order of the table. A change in its number of lines has to be
        // made here too.
        for (int line = 0; line < 3 && at < all.size(); ++line)
        {
            const size_t end = all.find('\n', at);
            lines += all.substr(at, end - at + 1);
            at = end + 1;
        }
        expectLines(lines, c, "uid 65534");
    }
}

// A run that the system refuses ends with the same distinction: root hears
// what else locks the device, a user is told to start with root rights.
TEST(AccessTexts, ARefusedRunAsksForRightsOnlyWithoutThem)
{
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    Translation::VariableSet status;
    status.set("OperationStatusResult", "resAccessDenied");
    status.set("OperationStatusFileKind", "");
    // With these flags false, the expected texts below hold the refusal and nothing about the
    // file.
    status.set("OperationStatusReplaced", "false");
    status.set("OperationStatusRemoved", "false");
    status.set("OperationStatusGuardLost", "false");
    status.set("OperationStatusChanged", "false");
    struct Case
    {
        const char* hasRootRights;
        const char* expected;
    };
    const Case cases[] = {
        {"true", "Failed: Access denied even to root: the device is write-protected, or a sandbox or another "
                 "program locks it. See the debug log (Options)."},
        {"false", "Failed: Access denied: raw access needs root or the \"disk\" group. Start KIVAPX with sudo -E or "
                  "pkexec (see Help) and press Start again. With those rights, the device may be write-protected."},
    };
    for (const Case& c : cases)
    {
        // The global variable is overwritten for each case, so both wordings are tested whichever
        // user runs the test.
        texts.manager().FGlobalVariables.replace("ProcessHasRootRights", c.hasRootRights);
        EXPECT_EQ(texts.text("OperationStatus.Failed", &status), c.expected) << c.hasRootRights;
    }
}

} // namespace
} // namespace TextsTest
