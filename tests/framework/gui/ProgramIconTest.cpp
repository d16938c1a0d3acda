/*
 * Takes one temporary folder through three states, without the file, with a file that is not a PNG
 * and with a real PNG, and expects a valid icon from the last alone.
 */
#include "framework/ProgramIcon.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gui/TestImages.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{

TEST(ProgramIcon, LoadsThePngOfTheResourceFolder)
{
    TestSupport::TempDir dir;
    EXPECT_FALSE(WXUtils::loadProgramIcon(dir.path()).IsOk()) << "missing: no icon, no message";

    std::ofstream(dir.file("kivapx.png")) << "not a png";
    EXPECT_FALSE(WXUtils::loadProgramIcon(dir.path()).IsOk());

    const std::vector<uint8_t> png =
        TestSupport::encodeImage(TestSupport::solidImage(32, 32, *wxBLUE), wxBITMAP_TYPE_PNG);
    // Truncation replaces the text written above. The unnamed stream closes at the end of the
    // statement, so the bytes are complete before the load.
    std::ofstream(dir.file("kivapx.png"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const wxIcon icon = WXUtils::loadProgramIcon(dir.path());
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetSize(), wxSize(32, 32));
}

} // namespace
