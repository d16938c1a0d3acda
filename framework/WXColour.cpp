#include "framework/WXColour.h"

#include "oem/OEMValue.h"

namespace WXUtils
{

wxColour colourFromBGR(int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    return wxColour(static_cast<unsigned char>(bits & 0xFF), static_cast<unsigned char>((bits >> 8) & 0xFF),
                    static_cast<unsigned char>((bits >> 16) & 0xFF), wxALPHA_OPAQUE);
}

wxColour colourFromOEMValue(const OEMValue& value)
{
    return colourFromBGR(value.getInt32());
}

} // namespace WXUtils
