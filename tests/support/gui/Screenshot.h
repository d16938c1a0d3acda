#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace TestSupport
{

// What the display shows in the screen rectangle, taken with ImageMagick's
// import from the root window; an invalid image when that fails.
wxImage screenshot(const wxRect& screenRect);
// Whether import can be run.
bool canTakeScreenshots();

} // namespace TestSupport
