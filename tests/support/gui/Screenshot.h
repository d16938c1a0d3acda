#pragma once

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

class wxWindow;

namespace TestSupport
{

// What the display shows in the screen rectangle, taken with ImageMagick's
// import from the root window; an invalid image when that fails.
wxImage screenshot(const wxRect& screenRect);
// Whether import can be run.
bool canTakeScreenshots();

// The colour a text field is drawn on, as the display shows it near its right
// end (clear of a short text); an invalid colour when no screenshot is had.
wxColour shownBackground(const wxWindow* field);
// The sum of the differences of the three channels.
int colourDistance(const wxColour& a, const wxColour& b);

} // namespace TestSupport
