#pragma once

#include <wx/animate.h>
#include <wx/bitmap.h>

class OEMValue;
class wxAnimationCtrl;
class wxAnyButton;
class wxImageList;
class wxStaticBitmap;

namespace OEM
{
class Group;
}

namespace WXUtils
{

// The bitmap of an OEM image value (a complete BMP, PNG or JPEG file in a
// Binary value), decoded anew on every call. The null bitmap for another
// type, no bytes or bytes that do not decode.
wxBitmap bitmapFromOEMValue(const OEMValue& value);

// The animation held in a Binary value; an empty animation otherwise.
wxAnimation animationFromOEMValue(const OEMValue& value);

// Loaders from an OEM group onto controls. A value the group lacks leaves the
// control's image as it was; an image that does not decode is not set.
// "Default", "Disabled", and "Hover", "Selected", "Focus", which fall back to
// "Default".
void loadButtonBitmaps(wxAnyButton& button, const OEM::Group& group);
// "Image".
void loadStaticBitmap(wxStaticBitmap& control, const OEM::Group& group);
// Adds the image of each Binary value of the group, in order, skipping the
// ones that do not decode; the number added.
int loadImageList(wxImageList& list, const OEM::Group& group);

} // namespace WXUtils
