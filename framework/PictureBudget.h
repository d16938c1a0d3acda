#pragma once

namespace OEM
{
class Group;
}

namespace WXUtils
{

// Holds the pictures of one OEM tree to maxOEMPicturePixels together. They
// count in the order of the tree (a group's values, then its child groups) by
// the size their header declares; a picture that no longer fits loses its
// bytes, with one warning naming its path, while a smaller one after it may
// still fit. Without its bytes no route can decode it: not a window's
// loader, not one working on a copy of the group, not the report's picture
// files. Pictures refused on their own (too large, no size) and other bytes
// count nothing and are kept. When pictures are left out, one line in the log
// and on standard error says how many, their declared total and the limit.
void withholdPicturesPastTotal(OEM::Group& root);

} // namespace WXUtils
