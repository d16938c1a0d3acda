#pragma once

#include <unordered_set>

class OEMValue;

namespace OEM
{
class Group;
}

namespace WXUtils
{

// The pictures of one OEM tree that may be decoded, so that all of them
// together stay within maxOEMPicturePixels. They count in the order of the
// tree (a group's values, then its child groups) by the size their header
// declares; a picture that no longer fits is refused with one warning naming
// its path, while a smaller one after it may still fit. Pictures refused on
// their own (too large, no size) and other bytes count nothing.
class PictureBudget
{
public:
    explicit PictureBudget(const OEM::Group& root);

    // False for a refused picture of this tree; true for everything else.
    bool allows(const OEMValue& value) const { return FRefused.count(&value) == 0; }

private:
    std::unordered_set<const OEMValue*> FRefused;
};

} // namespace WXUtils
