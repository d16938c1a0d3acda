#include "framework/PictureBudget.h"

#include "core/Log.h"
#include "framework/PictureHeader.h"
#include "oem/Group.h"
#include "oem/RecordLimits.h"

#include <vector>

namespace WXUtils
{

namespace
{

// The pixels a decode of the value would make; 0 for what is not decoded.
uint64_t declaredPixels(const OEMValue& value, PictureHeader& header)
{
    if (value.valueType() != OEMValueType::Binary || value.getBinarySize() == 0)
        return 0;
    header = readPictureHeader(value.getBinaryData(), value.getBinarySize());
    if (header.state != phRead || !pictureSizeAllowed(header))
        return 0;
    return uint64_t(header.width) * header.height;
}

} // namespace

PictureBudget::PictureBudget(const OEM::Group& root)
{
    uint64_t granted = 0;
    // Without recursion: a tree from a file may nest a thousand groups deep.
    std::vector<const OEM::Group*> pending{&root};
    while (!pending.empty())
    {
        const OEM::Group& group = *pending.back();
        pending.pop_back();
        for (int32_t index = 0; index < group.valueCount(); ++index)
        {
            const OEMValue& value = *group.value(index);
            PictureHeader header;
            const uint64_t pixels = declaredPixels(value, header);
            if (pixels <= maxOEMPicturePixels - granted)
            {
                granted += pixels;
                continue;
            }
            FRefused.insert(&value);
            LOG_GLOBAL(Log::levWarning, "WXUtils::PictureBudget")
                << OEM::valuePath(value) << ": a " << header.format << " picture of " << header.width << " x "
                << header.height << " pixels would take the OEM pictures past their total of " << maxOEMPicturePixels
                << " pixels; not decoded";
        }
        for (int32_t index = group.groupCount() - 1; index >= 0; --index)
            pending.push_back(group.group(index));
    }
}

} // namespace WXUtils
