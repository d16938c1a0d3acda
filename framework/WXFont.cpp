/*
 * Builds a wxFont from the values of an OEM group. createFont reads the face, size and style
 * flags, scales the size by the screen's font resolution and puts the toolkit's size in place of
 * one that is not positive. The required values go through findOEMValue under one shared function
 * name.
 */
#include "framework/WXFont.h"

#include "core/TextConversion.h"
#include "framework/OEMLookup.h"
#include "oem/Group.h"
#include "oem/OEMValue.h"

#include <gdk/gdk.h>

namespace WXUtils
{

namespace
{

constexpr double designResolution = 96.0;
constexpr const char* fontFunction = "WXUtils::createFont";

// A missing value gives -1, which stays below 1 after scaling, so createFont ends up with the
// default size.
int32_t intOf(const OEM::Group& group, const char* name)
{
    const OEMValue* value = findOEMValue(group, name, fontFunction);
    return value ? value->getInt32() : -1;
}

bool boolOf(const OEM::Group& group, const char* name)
{
    const OEMValue* value = findOEMValue(group, name, fontFunction);
    return value && value->getBool();
}

} // namespace

int scaleFontSize(int size, double resolution)
{
    if (resolution == designResolution)
        return size;
    // The cast cuts toward zero: 12 at 120 dpi is 12 / 1.25 = 9.6 and gives 9.
    return static_cast<int>(static_cast<float>(size) / static_cast<float>(resolution / designResolution));
}

double screenFontResolution()
{
    GdkScreen* screen = gdk_screen_get_default();
    const double resolution = screen ? gdk_screen_get_resolution(screen) : -1.0;
    // GDK reports -1 for an unset resolution. The test also keeps a zero out of scaleFontSize's
    // division.
    return resolution > 0.0 ? resolution : designResolution;
}

wxFont createFont(const OEM::Group& group)
{
    const OEMValue* name = findOEMValue(group, "Name", fontFunction);
    const wxString faceName(Utils::toWide(name ? name->getString() : std::string()));
    // "SizeLin" is optional: test for it without reporting its absence.
    const OEMValue* sizeLin = group.findValue("SizeLin");
    // When the group has both values, "SizeLin" wins and "Size" is not looked up.
    const int32_t size = sizeLin ? sizeLin->getInt32() : intOf(group, "Size");
    const bool bold = boolOf(group, "Bold");
    const bool italic = boolOf(group, "Italics");
    const bool underline = boolOf(group, "Underline");

    int pointSize = scaleFontSize(size, screenFontResolution());
    // wx asserts on a size that is not positive; such a size means the data
    // has none, so the toolkit's default applies.
    if (pointSize <= 0)
        pointSize = wxNORMAL_FONT->GetPointSize();
    return wxFont(pointSize, wxFONTFAMILY_DEFAULT, italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL,
                  bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, underline, faceName, wxFONTENCODING_DEFAULT);
}

} // namespace WXUtils
