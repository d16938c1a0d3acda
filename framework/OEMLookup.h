#pragma once

#include <string>
#include <string_view>

class OEMValue;

namespace OEM
{
class Group;
}

namespace WXUtils
{

// The value or group at the path below `group`, or null when there is none.
// The windows ask for OEM values long after start-up, from ticks, restyling
// and paints, where a lookup failure must not escape: a missing value is
// reported with one error line per full path and process, so a repaint does
// not flood the log.
const OEMValue* findOEMValue(const OEM::Group& group, const std::string& path, const char* function);
const OEM::Group* findOEMGroup(const OEM::Group& group, const std::string& path, const char* function);

// The same below the root of the running controller's OEM data; null, and no
// line, while there is no controller.
const OEMValue* findOEMValue(const std::string& path, const char* function);
const OEM::Group* findOEMGroup(const std::string& path, const char* function);

// The value or group at the path below the running controller's OEM root,
// or null; nothing is logged, for what may be left out or is reported by the
// caller. Below a group of one's own, OEM::Group::findValue and findGroup do
// the same.
const OEMValue* optionalOEMValue(std::string_view path);
const OEM::Group* optionalOEMGroup(std::string_view path);

} // namespace WXUtils
