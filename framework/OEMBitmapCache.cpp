#include "framework/OEMBitmapCache.h"

#include "framework/WXBitmap.h"
#include "oem/OEMValue.h"

namespace WXUtils
{

wxBitmap OEMBitmapCache::bitmap(const std::string& path, const OEMValue* value)
{
    auto found = FEntries.find(path);
    if (value == nullptr)
    {
        if (found != FEntries.end())
            FEntries.erase(found);
        return wxNullBitmap;
    }
    // The bytes are compared, not the value's address: OEM data loaded anew
    // may put another picture where the old one was.
    if (found != FEntries.end() && found->second.payload == value->payload())
        return found->second.bitmap;
    ++FDecodes;
    Entry entry{value->payload(), bitmapFromOEMValue(*value)};
    const wxBitmap decoded = entry.bitmap;
    if (found != FEntries.end())
        found->second = std::move(entry);
    else
        FEntries.emplace(path, std::move(entry));
    return decoded;
}

} // namespace WXUtils
