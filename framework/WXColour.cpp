/*
 * Turns integer colours with red in the low byte into opaque wxColours and mixes two colours
 * channel by channel.
 */
#include "framework/WXColour.h"

#include "oem/OEMValue.h"

namespace WXUtils
{

wxColour colourFromBGR(int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    // The top byte is dropped: 0x00FF8000 gives red 0, green 128, blue 255.
    return wxColour(static_cast<unsigned char>(bits & 0xFF), static_cast<unsigned char>((bits >> 8) & 0xFF),
                    static_cast<unsigned char>((bits >> 16) & 0xFF), wxALPHA_OPAQUE);
}

wxColour blendColours(const wxColour& text, const wxColour& background)
{
    // The sum is an int, so 255 + 255 does not wrap; 0 and 255 give 127.
    const auto half = [](unsigned char a, unsigned char b) { return static_cast<unsigned char>((a + b) / 2); };
    return wxColour(half(text.Red(), background.Red()), half(text.Green(), background.Green()),
                    half(text.Blue(), background.Blue()), wxALPHA_OPAQUE);
}

wxColour colourFromOEMValue(const OEMValue& value)
{
    return colourFromBGR(value.getInt32());
}

} // namespace WXUtils
