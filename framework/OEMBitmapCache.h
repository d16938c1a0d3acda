#pragma once

#include "oem/OEMPayload.h"

#include <wx/bitmap.h>

#include <cstdint>
#include <map>
#include <string>

class OEMValue;

namespace WXUtils
{

// The bitmaps of OEM picture values, each decoded once per path while the
// value's bytes stay the same: a repaint takes the kept bitmap, while new OEM
// data or another picture at the path is decoded at its first use. The
// caller finds the value by its own rules; the cache only spares the decode.
class OEMBitmapCache
{
public:
    // The bitmap of the value found at `path`, as bitmapFromOEMValue makes
    // it; the null bitmap for no value.
    wxBitmap bitmap(const std::string& path, const OEMValue* value);
    // How many pictures were decoded so far.
    uint64_t decodeCount() const { return FDecodes; }

private:
    struct Entry
    {
        OEMPayload payload;
        wxBitmap bitmap;
    };

    std::map<std::string, Entry> FEntries;
    uint64_t FDecodes = 0;
};

} // namespace WXUtils
