// The release round trip and the reproducibility of the shipped KIV.OEM, on
// the file this build made.

#include "tests/support/ChildRun.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Gives the bytes as a string, so that they can be compared with == and searched with find.
std::string readBytes(const std::string& path)
{
    const std::vector<uint8_t> bytes = TestSupport::readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Every file below the folder by its relative name, with its bytes.
std::map<std::string, std::string> tree(const std::string& folder)
{
    // Relative names as keys let two dumps in different folders compare equal. Folders have no
    // entry, so an empty one would go unnoticed.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = readBytes(entry.path().string());
    return files;
}

// Runs the built tool as a child process; the tests see its exit code, its error output and its
// files, as a user would.
TestSupport::ChildOutcome oemtool(const std::vector<std::string>& arguments)
{
    return TestSupport::runChild(KIV_OEMTOOL, arguments);
}

// What the release check runs: dump, build the one .xml of the dump, cmp.
TEST(ShippedData, DumpThenBuildGivesTheSameBytesAndTheSameDumpAgain)
{
    const std::string shipped = readBytes(KIV_BUILT_OEM);
    ASSERT_FALSE(shipped.empty());
    TestSupport::TempDir dir;
    const TestSupport::ChildOutcome dump = oemtool({"dump", KIV_BUILT_OEM, dir.file("first")});
    ASSERT_EQ(dump.exitCode, 0u) << dump.transcript();
    EXPECT_TRUE(dump.error.empty()) << "the shipped file is the builder's own output\n" << dump.transcript();
    // Counts files directly in the dump folder, adding 1 for each true comparison. The build below
    // takes one .xml as its source, so a second would leave part of the dump unused.
    size_t xmlFiles = 0;
    for (const auto& entry : fs::directory_iterator(dir.file("first")))
        xmlFiles += entry.path().extension() == ".xml";
    ASSERT_EQ(xmlFiles, 1u);

    const TestSupport::ChildOutcome build = oemtool({"build", dir.file("first/KIV.xml"), dir.file("KIV.OEM")});
    ASSERT_EQ(build.exitCode, 0u) << build.transcript();
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files into the test
    // log.
    EXPECT_TRUE(readBytes(dir.file("KIV.OEM")) == shipped);
    EXPECT_EQ(TestSupport::runChild("cmp", {KIV_BUILT_OEM, dir.file("KIV.OEM")}).exitCode, 0u);

    // Dumping the rebuilt file and comparing the folders also covers the pictures and other files
    // beside the .xml, names included.
    ASSERT_EQ(oemtool({"dump", dir.file("KIV.OEM"), dir.file("second")}).exitCode, 0u);
    EXPECT_TRUE(tree(dir.file("first")) == tree(dir.file("second")));

    // With --noout xmllint prints no document, and its exit code tells whether the XML is
    // well-formed.
    const TestSupport::ChildOutcome lint = TestSupport::runChild("xmllint", {"--noout", dir.file("first/KIV.xml")});
    EXPECT_EQ(lint.exitCode, 0u) << lint.transcript();
}

// The copied source with its rendered pictures builds to the same bytes in
// any folder: nothing in the data depends on where it was built.
TEST(ShippedData, TheSourceBuildsToTheSameBytesInAnyFolder)
{
    const std::string shipped = readBytes(KIV_BUILT_OEM);
    TestSupport::TempDir dir;
    // The two folders differ in length, depth and spaces, so a path that slipped into the data
    // would change its bytes.
    for (const char* folder : {"a", "a much longer folder name/with a level more"})
    {
        SCOPED_TRACE(folder);
        const fs::path copy = fs::path(dir.path()) / folder;
        // The recursive copy creates the last folder itself but not the missing ones above it, so
        // just the parent is made here.
        fs::create_directories(copy.parent_path());
        fs::copy(KIV_OEM_SOURCE_COPY, copy, fs::copy_options::recursive);
        const TestSupport::ChildOutcome build =
            oemtool({"build", (copy / "KIV.xml").string(), (copy / "KIV.OEM").string()});
        ASSERT_EQ(build.exitCode, 0u) << build.transcript();
        EXPECT_TRUE(readBytes((copy / "KIV.OEM").string()) == shipped);
    }
}

// rsvg-convert renders the same drawing to the same bytes, time chunks none.
TEST(ShippedData, RenderingIsReproducible)
{
    TestSupport::TempDir dir;
    const std::string copy = KIV_OEM_SOURCE_COPY;
    // One row for each rendered picture to repeat: the drawing, the picture in the copied source,
    // its size as width x height, and a stylesheet or nullptr for none.
    const struct
    {
        const char* svg;
        const char* png;
        const char* size;
        const char* style;
    } pictures[] = {
        {"images/splash.svg", "images/splash.png", "480x270", nullptr},
        {"images/devices/usb.svg", "images/devices/usb.png", "48x48", nullptr},
        {"images/glyphs/gear.svg", "images/glyphs/gear-pushing.png", "48x48", "images/states/pushing.css"},
        {"images/operations/repair.svg", "images/operations/repair-write.png", "40x40", "images/operations/write.css"},
    };
    for (const auto& p : pictures)
    {
        SCOPED_TRACE(p.png);
        const std::string size = p.size;
        // Splits the size at the x: "480x270" gives --width 480 and --height 270.
        std::vector<std::string> arguments = {"--width", size.substr(0, size.find('x')), "--height",
                                              size.substr(size.find('x') + 1)};
        if (p.style)
            arguments.insert(arguments.end(), {"--stylesheet", copy + "/" + p.style});
        // The same output name serves each round; its bytes are read back before the next round
        // overwrites it.
        arguments.insert(arguments.end(), {"--output", dir.file("again.png"), copy + "/" + p.svg});
        const TestSupport::ChildOutcome render = TestSupport::runChild("rsvg-convert", arguments);
        ASSERT_EQ(render.exitCode, 0u) << render.transcript();
        const std::string again = readBytes(dir.file("again.png"));
        EXPECT_TRUE(again == readBytes(copy + "/" + p.png));
        // tIME is the PNG chunk for the time of last change; with it, the same drawing would give
        // other bytes at another time.
        EXPECT_EQ(again.find("tIME"), std::string::npos);
    }
}

// cmake --install puts the data where the installed program looks.
TEST(ShippedData, InstallPutsTheDataIntoShareKivapx)
{
    TestSupport::TempDir dir;
    // The temporary prefix keeps the install out of the system's folders and makes the expected
    // place, share/kivapx, easy to check.
    const TestSupport::ChildOutcome install =
        TestSupport::runChild(KIV_CMAKE, {"--install", KIV_BUILD_DIR, "--prefix", dir.path()});
    ASSERT_EQ(install.exitCode, 0u) << install.transcript();
    // Both installed files are compared with their counterparts in the folder that holds the built
    // KIV.OEM.
    const std::string built = fs::path(KIV_BUILT_OEM).parent_path().string();
    for (const char* name : {"KIV.OEM", "kivapx.png"})
    {
        SCOPED_TRACE(name);
        const std::string installed = dir.file(std::string("share/kivapx/") + name);
        ASSERT_TRUE(fs::exists(installed));
        EXPECT_TRUE(readBytes(installed) == readBytes(built + "/" + name));
    }
}

} // namespace
