#pragma once

#include <wx/font.h>

namespace OEM
{
class Group;
}

namespace WXUtils
{

// The font of an OEM font group ("Name", "Size" or "SizeLin", "Bold",
// "Italics", "Underline"). Sizes in the data are points at 96 dots per inch;
// they are scaled down at higher resolutions so that text keeps the pixel
// height it was designed with. A missing value reads like a wrong-typed one
// (empty face, size -1, false) after one error line; a size that ends up not
// positive gives the default size.
wxFont createFont(const OEM::Group& group);

// The point size that keeps a 96-dpi size's pixel height at the resolution:
// trunc(size / (resolution / 96)). Unchanged at 96.
int scaleFontSize(int size, double resolution);

// GDK's font resolution of the default screen, 96 when it is unset or there
// is no screen. Read anew on each call.
double screenFontResolution();

} // namespace WXUtils
