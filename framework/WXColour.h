#pragma once

#include <wx/colour.h>

class OEMValue;

namespace WXUtils
{

// An OEM colour: an Int32 0x00BBGGRR, opaque. Another type reads as -1,
// which is white.
wxColour colourFromOEMValue(const OEMValue& value);
wxColour colourFromBGR(int32_t value);
// Halfway between the two, opaque: text that cannot be used, on its
// background, whatever the style's colours.
wxColour blendColours(const wxColour& text, const wxColour& background);

} // namespace WXUtils
