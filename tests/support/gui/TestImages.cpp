#include "tests/support/gui/TestImages.h"

#include "oem/Group.h"

#include <wx/mstream.h>

namespace TestSupport
{

wxImage solidImage(int width, int height, const wxColour& colour, bool withAlpha)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    if (withAlpha)
    {
        image.InitAlpha();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.SetAlpha(x, y, colour.Alpha());
    }
    return image;
}

std::vector<uint8_t> encodeImage(const wxImage& image, wxBitmapType type)
{
    wxMemoryOutputStream stream;
    if (!image.SaveFile(stream, type))
        return {};
    std::vector<uint8_t> bytes(stream.GetSize());
    stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

void addPngValue(OEM::Group& group, const std::string& name, const wxImage& image)
{
    const std::vector<uint8_t> bytes = encodeImage(image, wxBITMAP_TYPE_PNG);
    group.addValue(name, OEMPayload(bytes.data(), bytes.size()));
}

wxColour pixelOf(const wxBitmap& bitmap, int x, int y)
{
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
                    image.HasAlpha() ? image.GetAlpha(x, y) : wxALPHA_OPAQUE);
}

} // namespace TestSupport
