#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>

#include <cstdint>
#include <string>
#include <vector>

namespace OEM
{
class Group;
}

namespace TestSupport
{

// An image of one colour; with alpha, every pixel gets that alpha.
wxImage solidImage(int width, int height, const wxColour& colour, bool withAlpha = false);
// The image as a file of the type (PNG, JPEG, BMP).
std::vector<uint8_t> encodeImage(const wxImage& image, wxBitmapType type);
// A black greyscale PNG of any size, written without an image in memory: a
// few hundred kilobytes even for 20000 x 20000 pixels, as a hostile file is.
std::vector<uint8_t> blackPng(uint32_t width, uint32_t height);
// Adds a Binary value with the image as a PNG file.
void addPngValue(OEM::Group& group, const std::string& name, const wxImage& image);
// The colour of one pixel of a bitmap.
wxColour pixelOf(const wxBitmap& bitmap, int x, int y);
// How many mostly opaque pixels of the image's area a viewer reads as a
// verdict: a clear green (a success mark) or a clear red (a failure mark).
int verdictColouredPixels(const wxImage& image, const wxRect& area);

} // namespace TestSupport
