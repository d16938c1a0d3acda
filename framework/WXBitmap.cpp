#include "framework/WXBitmap.h"

#include "core/Log.h"
#include "framework/PictureHeader.h"
#include "oem/Group.h"
#include "oem/OEMValue.h"

#include <wx/animate.h>
#include <wx/anybutton.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>

#include <string>

namespace WXUtils
{

namespace
{

bool hasBytes(const OEMValue& value)
{
    return value.valueType() == OEMValueType::Binary && value.getBinarySize() > 0;
}

std::string pathOf(const OEMValue& value)
{
    return value.parent() ? value.parent()->fullPath() + "/" + value.name() : value.name();
}

// Whether the picture's header promises a size worth decoding. The handlers
// allocate whatever the header says before they read a pixel: a small file
// of 20000 x 20000 pixels costs gigabytes. Formats read by no rule here are
// left to the handlers.
bool pictureFits(const OEMValue& value, const char* function)
{
    const PictureHeader header = readPictureHeader(value.getBinaryData(), value.getBinarySize());
    if (header.state == phDamaged)
    {
        LOG_GLOBAL(Log::levWarning, function)
            << pathOf(value) << ": the " << header.format << " picture's header gives no size; not decoded";
        return false;
    }
    if (header.state == phRead && !pictureSizeAllowed(header))
    {
        LOG_GLOBAL(Log::levWarning, function)
            << pathOf(value) << ": a " << header.format << " picture of " << header.width << " x " << header.height
            << " pixels is above the limit of " << maxPicturePixels << " pixels, " << maxPictureSide
            << " a side; not decoded";
        return false;
    }
    return true;
}

// The decoded image of the group's value, or the null bitmap when the group
// has none.
wxBitmap groupBitmap(const OEM::Group& group, const char* name)
{
    const OEMValue* value = group.findValue(name);
    return value ? bitmapFromOEMValue(*value) : wxNullBitmap;
}

} // namespace

wxBitmap bitmapFromOEMValue(const OEMValue& value)
{
    if (!hasBytes(value) || !pictureFits(value, "WXUtils::bitmapFromOEMValue"))
        return wxNullBitmap;
    wxMemoryInputStream stream(value.getBinaryData(), value.getBinarySize());
    wxImage image;
    {
        // A damaged image is an ordinary answer here, not something to show:
        // the handlers' own error messages would open a log window.
        wxLogNull quiet;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY, -1) || !image.IsOk())
            return wxNullBitmap;
    }
    return wxBitmap(image, -1);
}

wxAnimation animationFromOEMValue(const OEMValue& value)
{
    wxAnimation animation;
    if (!hasBytes(value) || !pictureFits(value, "WXUtils::animationFromOEMValue"))
        return animation;
    wxMemoryInputStream stream(value.getBinaryData(), value.getBinarySize());
    wxLogNull quiet;
    if (!animation.Load(stream, wxANIMATION_TYPE_ANY))
        return wxAnimation();
    return animation;
}

void loadButtonBitmaps(wxAnyButton& button, const OEM::Group& group)
{
    const wxBitmap normal = groupBitmap(group, "Default");
    using Setter = void (wxAnyButton::*)(const wxBitmapBundle&);
    struct StateImage
    {
        const char* name;
        Setter set;
        bool fallsBack;
    };
    static const StateImage states[] = {
        {"Default", &wxAnyButton::SetBitmapLabel, false},
        {"Disabled", &wxAnyButton::SetBitmapDisabled, false},
        {"Hover", &wxAnyButton::SetBitmapCurrent, true},
        {"Selected", &wxAnyButton::SetBitmapPressed, true},
        {"Focus", &wxAnyButton::SetBitmapFocus, true},
    };
    for (const StateImage& entry : states)
    {
        wxBitmap bitmap = groupBitmap(group, entry.name);
        if (!bitmap.IsOk() && entry.fallsBack)
            bitmap = normal;
        if (bitmap.IsOk())
            (button.*entry.set)(bitmap);
    }
}

void loadStaticBitmap(wxStaticBitmap& control, const OEM::Group& group)
{
    const wxBitmap image = groupBitmap(group, "Image");
    if (image.IsOk())
        control.SetBitmap(image);
}

int loadImageList(wxImageList& list, const OEM::Group& group)
{
    int added = 0;
    for (int32_t index = 0; index < group.valueCount(); ++index)
    {
        const wxBitmap image = bitmapFromOEMValue(*group.value(index));
        if (image.IsOk() && list.Add(image) >= 0)
            ++added;
    }
    return added;
}

} // namespace WXUtils
