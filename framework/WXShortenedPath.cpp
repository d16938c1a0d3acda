/*
 * Shortens a path to a pixel width by a binary search over the number of characters kept.
 * shortenedPath tries the whole path, then a cut through the folders, then the end of the file
 * name. Each cut is a function from a count to a text, which mostThatFits builds and measures.
 */
#include "framework/WXShortenedPath.h"

#include <wx/window.h>

namespace WXUtils
{

namespace
{

const wxString ellipsis = wxString::FromUTF8("\xE2\x80\xA6");

// The largest count in 0..most whose text fits; 0 when none does. A text
// grows with its count.
size_t mostThatFits(size_t most, int width, const std::function<int(const wxString&)>& widthOf,
                    const std::function<wxString(size_t)>& textOf)
{
    // fits is 0 or a count that was measured to fit; tooMany is out of range or too wide. With
    // most = 10 and 6 fitting, the counts tried are 5, 8, 6, 7.
    size_t fits = 0;
    size_t tooMany = most + 1;
    while (tooMany - fits > 1)
    {
        const size_t middle = fits + (tooMany - fits) / 2;
        if (widthOf(textOf(middle)) <= width)
            fits = middle;
        else
            tooMany = middle;
    }
    return fits;
}

} // namespace

wxString shortenedPath(const wxString& path, int width, const std::function<int(const wxString&)>& widthOf)
{
    if (widthOf(path) <= width)
        return path;
    // The file name with the separator before it; the folders before that.
    const size_t slash = path.rfind('/');
    const size_t tailStart = slash == wxString::npos ? 0 : slash;
    const wxString folders = path.Left(tailStart);
    const wxString tail = path.Mid(tailStart);
    const auto cutFolders = [&](size_t kept) {
        // An odd character goes to the front: kept = 5 leaves 3 before the ellipsis and 2 after
        // it.
        return folders.Left(kept - kept / 2) + ellipsis + folders.Right(kept / 2) + tail;
    };
    // Measured first, because a 0 from the search does not tell whether even the shortest cut
    // fits.
    if (!folders.empty() && widthOf(cutFolders(0)) <= width)
        return cutFolders(mostThatFits(folders.length() - 1, width, widthOf, cutFolders));
    const auto endOfTail = [&](size_t kept) { return ellipsis + tail.Right(kept); };
    return endOfTail(mostThatFits(tail.length(), width, widthOf, endOfTail));
}

wxString shortenedPath(const wxString& path, int width, const wxWindow& window)
{
    return shortenedPath(path, width,
                         [&window](const wxString& text) { return window.GetTextExtent(text).GetWidth(); });
}

} // namespace WXUtils
