/*
 * A walk over the OEM tree charges each decodable picture's declared pixels against one shared
 * total and empties those that no longer fit. It must run before pictures are decoded, as only
 * headers are read and nothing decoded already is taken back.
 */
#include "framework/PictureBudget.h"

#include "core/Log.h"
#include "core/UserNotice.h"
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
    // A picture that would be refused by itself uses up none of the total, so it cannot crowd out
    // others.
    if (header.state != phRead || !pictureSizeAllowed(header))
        return 0;
    return uint64_t(header.width) * header.height;
}

} // namespace

void withholdPicturesPastTotal(OEM::Group& root)
{
    const char* const function = "WXUtils::withholdPicturesPastTotal";
    uint64_t granted = 0;
    uint64_t declared = 0;
    uint64_t pictures = 0;
    uint64_t leftOut = 0;
    // Without recursion: a tree from a file may nest a thousand groups deep.
    std::vector<OEM::Group*> pending{&root};
    while (!pending.empty())
    {
        OEM::Group& group = *pending.back();
        pending.pop_back();
        for (int32_t index = 0; index < group.valueCount(); ++index)
        {
            OEMValue& value = *group.value(index);
            PictureHeader header;
            const uint64_t pixels = declaredPixels(value, header);
            if (pixels == 0)
                continue;
            ++pictures;
            declared += pixels;
            // granted never passes the total, so the subtraction cannot wrap. The total is
            // 33,554,432: with 30,000,000 granted, a 4096 x 4096 picture (16,777,216) does not fit
            // the 3,554,432 left, but a later one of 1000 x 1000 does.
            if (pixels <= maxOEMPicturePixels - granted)
            {
                granted += pixels;
                continue;
            }
            ++leftOut;
            value.setBinary(nullptr, 0);
            // The header was read before the bytes went, and its format is a string literal, so
            // both can still be logged.
            LOG_GLOBAL(Log::levWarning, function)
                << OEM::valuePath(value) << ": a " << header.format << " picture of " << header.width << " x "
                << header.height << " pixels would take the OEM pictures past their total of " << maxOEMPicturePixels
                << " pixels; not decoded";
        }
        // The last entry is taken first, so children are pushed in reverse to be visited in the
        // order of the tree, which decides who gets the pixels.
        for (int32_t index = group.groupCount() - 1; index >= 0; --index)
            pending.push_back(group.group(index));
    }
    if (leftOut == 0)
        return;
    Log::logAndTellUser(Log::levWarning, function,
                        "The OEM data's " + std::to_string(pictures) + " pictures declare " + std::to_string(declared) +
                            " pixels together, more than the " + std::to_string(maxOEMPicturePixels) +
                            " they may take: " + std::to_string(leftOut) + " of them are left out");
}

} // namespace WXUtils
