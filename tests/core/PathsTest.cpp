#include "core/Paths.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using PathFunction = std::string (*)(const std::string&);

struct PathCase
{
    const char* function;
    PathFunction call;
    std::string input;
    std::string expected;
};

TEST(PathParts, SplitAtTheLastSeparator)
{
    const PathCase cases[] = {
        {"dirName", Files::dirName, "/dir/file.txt", "/dir"},
        {"dirName", Files::dirName, "dir/sub/file", "dir/sub"},
        {"dirName", Files::dirName, "file.txt", ""},
        {"dirName", Files::dirName, "/file.txt", ""},
        {"dirName", Files::dirName, "/dir/", "/dir"},
        {"dirName", Files::dirName, "C:\\dir\\file.txt", ""}, // only "/" separates; normalise first
        {"dirName", Files::dirName, "", ""},
        {"fileName", Files::fileName, "/dir/file.txt", "file.txt"},
        {"fileName", Files::fileName, "/dir/", ""},
        {"fileName", Files::fileName, "file.txt", "file.txt"},
        {"fileName", Files::fileName, "a\\b", "a\\b"},
        {"fileName", Files::fileName, "", ""},
        {"extension", Files::extension, "/dir.old/file", "old/file"}, // the last "." anywhere
        {"extension", Files::extension, "archive.tar.gz", "gz"},
        {"extension", Files::extension, "README", ""},
        {"extension", Files::extension, "name.", ""},
        {"extension", Files::extension, ".profile", "profile"},
        {"baseName", Files::baseName, "/dir/archive.tar.gz", "archive.tar"},
        {"baseName", Files::baseName, "/dir/README", "README"},
        {"baseName", Files::baseName, "/dir/.profile", ""},
        {"baseName", Files::baseName, "/dir.d/file", "file"}, // a "." before the name does not count
        {"baseName", Files::baseName, "name.", "name"},
        {"baseName", Files::baseName, "/dir/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(c.input), c.expected) << c.function << "(" << c.input << ")";
}

TEST(PathParts, NormalizeSeparatorsFoldsRunsIntoOneSlash)
{
    const struct { std::string input; std::string expected; } cases[] = {
        {"C://dir\\\\sub/file", "C:/dir/sub/file"},
        {"\\\\server\\share", "/server/share"},
        {"//usr///lib//", "/usr/lib/"},
        {"a\\/\\/b", "a/b"},
        {"plain", "plain"},
        {"", ""},
        {"/", "/"},
        {"\\", "/"},
        {"caf\xC3\xA9\\x", "caf\xC3\xA9/x"}, // bytes of other characters are left alone
    };
    for (const auto& c : cases)
    {
        std::string path = c.input;
        Files::normalizeSeparators(path);
        EXPECT_EQ(path, c.expected) << c.input;
    }
}


// The controller's folders end in "/" and names may begin with one: the
// joined path has one "/" there, for the root as well.
TEST(PathParts, JoinPathPutsOneSlashBetween)
{
    const struct { std::string folder; std::string name; std::string expected; } cases[] = {
        {"/usr/share/kivapx/", "lng", "/usr/share/kivapx/lng"},
        {"/usr/share/kivapx//", "/lng/en.lng", "/usr/share/kivapx/lng/en.lng"},
        {"/opt", "KIV.OEM", "/opt/KIV.OEM"},
        {"/", "KIV.OEM", "/KIV.OEM"},
        {"//", "", "/"},
        {"/work/", "", "/work/"},
        {"relative", "x", "relative/x"},
        {"", "x", "x"},
        {"a//b", "c", "a//b/c"}, // only the seam is folded
    };
    for (const auto& c : cases)
        EXPECT_EQ(Files::joinPath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}
TEST(PathParts, ValidFileNames)
{
    const std::string euro = "\xE2\x82\xAC";           // one UTF-16 unit in three bytes
    const std::string clef = "\xF0\x9D\x84\x9E";       // two UTF-16 units in four bytes
    std::string euros;
    for (int i = 0; i < 259; ++i)
        euros += euro;
    std::string clefs;
    for (int i = 0; i < 130; ++i)
        clefs += clef;

    const struct { std::string name; bool valid; } cases[] = {
        {"report.html", true},
        {"a<b", true}, {"a>b", true}, {"a|b", true}, {"a\"b", true}, {"name.", true}, {"a b", true},
        {".hidden", false}, {"", false},
        {"a:b", false}, {"a;b", false}, {"a,b", false}, {"a?b", false}, {"a*b", false},
        {"a/b", false}, {"a\\b", false},
        {"tab\there", false}, {std::string("nul\0byte", 8), false}, {"\x1F", false}, {"\x7F", true},
        {std::string(259, 'x'), true}, {std::string(260, 'x'), false},
        {euros, true},                    // 259 characters, 777 bytes
        {euros + euro, false},            // 260 characters
        {clefs.substr(4), true},          // 129 characters beyond the basic plane: 258 units
        {clefs, false},                   // 130 of them: 260 units
    };
    for (const auto& c : cases)
        EXPECT_EQ(Files::isValidFileName(c.name), c.valid) << "name of " << c.name.size() << " bytes: " << c.name;
}

} // namespace
