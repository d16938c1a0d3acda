/*
 * Makes images for tests and reads them back. Images that fit in memory go through wxImage and its
 * encoders, while blackPng puts a PNG together chunk by chunk, with zlib compressing rows that
 * never exist as a whole. The reading side looks at single pixels or counts the strongly green and
 * red ones in an area.
 */
#include "tests/support/gui/TestImages.h"

#include "oem/Group.h"

#include <wx/mstream.h>

#include <zlib.h>

#include <stdexcept>

namespace TestSupport
{

wxImage solidImage(int width, int height, const wxColour& colour, bool withAlpha)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    if (withAlpha)
    {
        // The alpha channel has to exist before SetAlpha may write to it.
        image.InitAlpha();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.SetAlpha(x, y, colour.Alpha());
    }
    return image;
}

namespace
{

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    // High byte first, as PNG wants its numbers: 258 becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because a chunk's CRC covers its type and data but not
    // its length.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    appendBigEndian(out, static_cast<uint32_t>(crc));
}

// The rows (a filter byte, then one zero byte per pixel) deflated a piece at
// a time.
std::vector<uint8_t> deflatedBlackRows(uint32_t width, uint32_t height)
{
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflateInit failed");
    const std::vector<uint8_t> zeros(1 << 20, 0);
    std::vector<uint8_t> out;
    uint8_t buffer[1 << 16];
    // Counted in 64 bits: 70000 x 70000 pixels make 4,900,070,000 bytes, more than 32 bits hold.
    uint64_t left = (uint64_t(width) + 1) * height;
    int flush = Z_NO_FLUSH;
    do
    {
        const size_t piece = left < zeros.size() ? static_cast<size_t>(left) : zeros.size();
        left -= piece;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // Every piece is zeros, so the same buffer is fed again from its start. 20000 x 20000
        // pixels are 400,020,000 bytes, fed in 382 pieces of at most 1 MiB.
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(piece);
        // A completely filled buffer means deflate may hold more output, so it is called again
        // until room is left over; only then is the piece used up.
        do
        {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

} // namespace

std::vector<uint8_t> blackPng(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0}); // 8-bit grey, deflate, no filter, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", deflatedBlackRows(width, height));
    appendChunk(png, "IEND", {});
    return png;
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

int verdictColouredPixels(const wxImage& image, const wxRect& area)
{
    // Clipping keeps the pixel reads inside the image; an area wholly outside it leaves an empty
    // rectangle and a count of 0.
    const wxRect inside = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    int count = 0;
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
        for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x)
        {
            if (image.HasAlpha() && image.GetAlpha(x, y) < 128)
                continue;
            const wxImage::HSVValue hsv =
                wxImage::RGBtoHSV(wxImage::RGBValue(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)));
            // Greys, pale tints and near-blacks say nothing, whatever their hue.
            if (hsv.saturation < 0.4 || hsv.value < 0.3)
                continue;
            // wx gives the hue as a fraction of the circle. Red lies on both sides of 0, hence its
            // two ranges: (255, 0, 40) comes out near 351 degrees, pure green at 120, and yellow
            // at 60 counts as neither.
            const double degrees = hsv.hue * 360.0;
            const bool green = degrees >= 75.0 && degrees <= 165.0;
            const bool red = degrees <= 20.0 || degrees >= 340.0;
            if (green || red)
                ++count;
        }
    return count;
}

} // namespace TestSupport
