// The report of an operation on a real loop device whose ext4 label is
// markup, as a browser shows it. Needs root to attach the device.

#include "app/gui/KIVReport.h"
#include "core/AtomicFile.h"
#include "core/TextConversion.h"
#include "devices/DeviceManager.h"
#include "tests/app/gui/ReportFixture.h"
#include "tests/support/BrowserCheck.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

TEST(ReportOnLoopDevice, HostileExt4LabelStaysText)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to attach a loop device";
    if (!TestSupport::haveProgram("losetup") || !TestSupport::haveProgram("mkfs.ext4"))
        GTEST_SKIP() << "losetup or mkfs.ext4 missing (scripts/install-deps installs them)";
    const std::string missing = TestSupport::missingBrowserTools();
    if (!missing.empty())
        GTEST_SKIP() << "missing " << missing << " (scripts/install-deps installs them)";

    TestSupport::TempDir dir;
    const std::string image = dir.file("label.img");
    TestSupport::makeImage(image, 16 * 1024 * 1024);
    // Twelve bytes, within ext4's limit of 16, with tags, an ampersand and a quote: each has a
    // meaning in HTML unless it is escaped.
    const std::string label = "<b>A&B</b>\"x";
    ASSERT_TRUE(TestSupport::formatExt4(image, label, "0badc0de-4e5f-6071-8293-a4b5c6d7e8f9"));
    TestSupport::LoopDevice loop(image);
    ASSERT_TRUE(loop.available()) << loop.reason();
    // Stays set to the end of the test, so it covers both the controller's construction and the
    // rescan.
    TestSupport::ScopedEnvironment includeLoop("KIVAPX_INCLUDE_LOOP", "1");

    // The entry shows the label as element text between brackets, and the document puts END behind
    // the entries, so markup that swallowed the rest of the page would be noticed.
    GuiTest::ReportRun run(
        GuiTest::reportOEM(),
        GuiTest::stringEntry("WindowReport.HTMLDocument",
                             "<html><head><meta charset=\"utf-8\"><title>T</title></head><body>%REPORT%<p>END</p></body></html>") +
            GuiTest::stringEntry("WindowReport.HTMLReportEntry",
                                 "<p>Volume [$(VolumeLabel)] on $(Identifier)</p><img src=\"$(DeviceImageFile)\" alt=\"\">"));
    run.controller().setDeviceManagerFactory(&Devices::DeviceManager::create);
    run.rescan();
    std::string volume;
    for (int index = 0; index < run.controller().getDeviceCount(); ++index)
    {
        KIVDevice* device = run.controller().getDevice(index);
        // The file system fills the whole image without a partition table, so disk and volume
        // share the loop's path and only the class tells them apart.
        if (device->getPath() == loop.path() && device->getDevice()->getDeviceClass() == Devices::dcLogical)
            volume = device->getIdentifier();
    }
    ASSERT_FALSE(volume.empty()) << "the loop device's volume is not listed";
    run.add(Operations::okBenchmarkSequentialRead, volume);

    KIVReport report;
    // Only row 0 has a cell, for the one operation queued above. Its plain "0" has no suffix,
    // which isRowSelected counts as selected.
    const std::wstring document = report.buildReportHTML(Utils::toWide(dir.path()), [](int32_t row) {
        return row == 0 ? std::optional<std::string>("0") : std::nullopt;
    });
    ASSERT_TRUE(Files::writeFileAtomically(dir.file("report.html"), Utils::toUtf8(document), 0644));
    EXPECT_EQ(TestSupport::htmlComplaints(dir.file("report.html")), "");
    const TestSupport::BrowserView view = TestSupport::viewInBrowser(dir.file("report.html"));
    ASSERT_TRUE(view.ok) << view.failure;
    const std::string text = TestSupport::collapsedWhiteSpace(view.text);
    // The browser's text has entities decoded, so the label must come back exactly. Had its tags
    // been taken as markup, the text would read [A&B"x] and the search would fail.
    EXPECT_NE(text.find("Volume [" + label + "] on " + volume), std::string::npos) << text;
    EXPECT_NE(text.find("END"), std::string::npos) << text;
}

} // namespace
