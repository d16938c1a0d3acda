/*
 * The format is recognised by its signature, and the declared size is read from the few header
 * bytes that hold it. PNG, GIF and BMP keep it at fixed offsets, while JPEG needs a walk over its
 * segments. Each reader checks the length before it touches a byte, so cut-off data ends as
 * phDamaged. Whether the size is acceptable is a separate question, answered by
 * pictureSizeAllowed.
 */
#include "framework/PictureHeader.h"

#include <cstdlib>
#include <cstring>

namespace WXUtils
{

namespace
{

uint32_t bigEndian16(const uint8_t* p)
{
    return (uint32_t(p[0]) << 8) | p[1];
}

// The bytes are widened before the shift, as a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t bigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint32_t littleEndian16(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

uint32_t littleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool startsWith(const uint8_t* data, size_t size, const char* signature, size_t length)
{
    return size >= length && std::memcmp(data, signature, length) == 0;
}

PictureHeader sized(const char* format, uint32_t width, uint32_t height)
{
    return {phRead, format, width, height};
}

PictureHeader damaged(const char* format)
{
    return {phDamaged, format, 0, 0};
}

PictureHeader readPng(const uint8_t* data, size_t size)
{
    // The signature, then IHDR first: length, type, width, height.
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return damaged("PNG");
    // Eight signature bytes, four of length and four of type put the width at 16 and the height at
    // 20, hence the minimum of 24 bytes.
    return sized("PNG", bigEndian32(data + 16), bigEndian32(data + 20));
}

PictureHeader readGif(const uint8_t* data, size_t size)
{
    // The six signature bytes are followed by two 16-bit sizes, which end at byte 10.
    if (size < 10)
        return damaged("GIF");
    return sized("GIF", littleEndian16(data + 6), littleEndian16(data + 8));
}

PictureHeader readBmp(const uint8_t* data, size_t size)
{
    if (size < 18)
        return damaged("BMP");
    // The info header follows the 14-byte file header and begins with its own size, which tells
    // the layouts apart.
    const uint32_t infoSize = littleEndian32(data + 14);
    if (infoSize == 12 && size >= 22) // OS/2 core header: 16-bit sizes
        return sized("BMP", littleEndian16(data + 18), littleEndian16(data + 20));
    if (infoSize < 16 || size < 26)
        return damaged("BMP");
    const int64_t width = static_cast<int32_t>(littleEndian32(data + 18));
    // A negative height is a picture stored top-down.
    const int64_t height = static_cast<int32_t>(littleEndian32(data + 22));
    if (width < 0)
        return damaged("BMP");
    // A stored height of -600 gives 600. In 64 bits even the lowest 32-bit value can be negated.
    return sized("BMP", static_cast<uint32_t>(width), static_cast<uint32_t>(std::llabs(height)));
}

// Walks the segments as libjpeg does, bytes between segments skipped, up to
// the first start-of-frame.
PictureHeader readJpeg(const uint8_t* data, size_t size)
{
    // Starts behind the two signature bytes.
    size_t at = 2;
    while (at < size)
    {
        if (data[at] != 0xFF)
        {
            ++at;
            continue;
        }
        // A marker may be preceded by any number of 0xFF fill bytes.
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            break;
        const uint8_t marker = data[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length follows
        if (marker == 0xD9 || marker == 0xDA)
            break; // the picture ends or its data begins: no frame came first
        // at is at most size here, so the subtraction cannot wrap.
        if (size - at < 2)
            break;
        const uint32_t length = bigEndian16(data + at);
        // C4, C8 and CC lie within the range of frame markers but do not start a frame: they are
        // Huffman tables, a reserved code and arithmetic coding conditions.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
        {
            // Length, precision, height, width.
            if (length < 7 || size - at < 7)
                break;
            // at still points to the length: two bytes of it and one of precision put the height
            // at 3 and the width at 5.
            return sized("JPEG", bigEndian16(data + at + 5), bigEndian16(data + at + 3));
        }
        // The length counts its own two bytes, so a smaller one is invalid. A segment of length 16
        // moves at by 16, to the next marker; a length past the end stops the loop and gives
        // phDamaged.
        if (length < 2)
            break;
        at += length;
    }
    return damaged("JPEG");
}

} // namespace

PictureHeader readPictureHeader(const uint8_t* data, size_t size)
{
    if (startsWith(data, size, "\x89PNG\r\n\x1a\n", 8))
        return readPng(data, size);
    if (startsWith(data, size, "\xFF\xD8", 2))
        return readJpeg(data, size);
    if (startsWith(data, size, "BM", 2))
        return readBmp(data, size);
    if (startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6))
        return readGif(data, size);
    // The default header has the state phUnknown, which is kept apart from a damaged file of a
    // known format.
    return {};
}

// Both limits are needed: 16384 x 1024 is exactly 16,777,216 pixels and passes, 16384 x 2048 fails
// by area, and 20000 x 1 fails by its side. A size of zero passes, so callers must deal with it
// themselves.
bool pictureSizeAllowed(const PictureHeader& header)
{
    return header.width <= maxPictureSide && header.height <= maxPictureSide &&
           uint64_t(header.width) * header.height <= maxPicturePixels;
}

} // namespace WXUtils
