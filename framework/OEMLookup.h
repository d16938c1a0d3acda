#pragma once

#include <string>

class OEMValue;

namespace OEM
{
class Group;
}

namespace WXUtils
{

// The value of the group at the path, or null when the group has none. The
// windows ask for OEM values long after start-up, from ticks, restyling and
// paints, where a lookup failure must not escape: a missing value is reported
// with one error line per full path and process, so a repaint does not flood
// the log.
const OEMValue* findOEMValue(const OEM::Group& group, const std::string& path, const char* function);

} // namespace WXUtils

namespace WXUtils
{

// The same for a group.
const OEM::Group* findOEMGroup(const OEM::Group& group, const std::string& path, const char* function);

} // namespace WXUtils
