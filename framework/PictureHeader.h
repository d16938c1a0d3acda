#pragma once

#include <cstddef>
#include <cstdint>

namespace WXUtils
{

enum EPictureHeader
{
    phUnknown, // not a format read here; the image handlers decide
    phDamaged, // a known format whose header gives no size
    phRead,
};

// The size a picture file declares in its header, read without decoding it:
// PNG (IHDR), JPEG (the first SOF segment), BMP (the info header) and GIF
// (the logical screen).
struct PictureHeader
{
    EPictureHeader state = phUnknown;
    const char* format = ""; // "PNG", "JPEG", "BMP", "GIF"
    uint32_t width = 0;
    uint32_t height = 0;
};

PictureHeader readPictureHeader(const uint8_t* data, size_t size);

// The largest picture decoded from outside data: far above any picture the
// program ships (the splash screen is a few hundred pixels a side), far
// below what makes a decoded image cost gigabytes.
inline constexpr uint32_t maxPictureSide = 16384;
inline constexpr uint64_t maxPicturePixels = 4096ull * 4096ull;
// All pictures of one OEM data together: each may be as large as above, but
// a hundred of them would still take gigabytes and a minute to decode. The
// shipped pictures hold well under a million pixels.
inline constexpr uint64_t maxOEMPicturePixels = 2 * maxPicturePixels;

bool pictureSizeAllowed(const PictureHeader& header);

} // namespace WXUtils
