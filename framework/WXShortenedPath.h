#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

namespace WXUtils
{

// The path as it fits `width` pixels, measured by `widthOf`: whole when it
// fits, else cut in the middle of its folders with an ellipsis, so that its
// start and its file name stay readable. A file name too long for the width
// keeps its end, as much of it as fits.
wxString shortenedPath(const wxString& path, int width, const std::function<int(const wxString&)>& widthOf);

// The same, measured in the window's font.
wxString shortenedPath(const wxString& path, int width, const wxWindow& window);

} // namespace WXUtils
