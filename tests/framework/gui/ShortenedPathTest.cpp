#include "framework/WXShortenedPath.h"

#include <gtest/gtest.h>

namespace
{

const wxString cut = wxString::FromUTF8("\xE2\x80\xA6");

// Every character one pixel wide: a width is a count of characters.
int characters(const wxString& text)
{
    return static_cast<int>(text.length());
}

// A path too long for its room loses the middle of its folders; its start and
// its file name stay, and what is left never exceeds the room.
TEST(ShortenedPath, APathTooLongLosesTheMiddleOfItsFoldersFirst)
{
    struct Case
    {
        const char* name;
        wxString path;
        int width;
        wxString expected;
    };
    const Case cases[] = {
        {"fits", "/home/anna/debug.log", 20, "/home/anna/debug.log"},
        {"one character short", "/home/anna/debug.log", 19, "/hom" + cut + "anna/debug.log"},
        {"folders cut to one on each side", "/home/anna/logs/debug.log", 13, "/" + cut + "s/debug.log"},
        {"no folder left but the ellipsis", "/home/anna/logs/debug.log", 11, cut + "/debug.log"},
        {"the file name's end when even it does not fit", "/home/anna/logs/debug.log", 6, cut + "g.log"},
        {"a bare file name keeps its end", "kivapx-debug.log", 8, cut + "bug.log"},
        {"no room at all", "/home/anna/debug.log", 0, cut},
    };
    for (const Case& c : cases)
    {
        const wxString shown = WXUtils::shortenedPath(c.path, c.width, characters);
        EXPECT_EQ(shown, c.expected) << c.name;
        if (c.width >= 1)
        {
            EXPECT_LE(characters(shown), c.width) << c.name;
        }
    }
}

} // namespace
