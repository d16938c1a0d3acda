#pragma once

#include <cstdint>
#include <optional>
#include <string>

class OEMValue;

namespace OEM
{

class Group;

// Why something cannot be written so that it reads back the same: a size
// beyond its field, a "|" or zero byte in a name, a zero byte in a text, groups
// nested too deep. An empty text means it can be written.
std::string nameRefusal(const std::string& name, const std::string& type);
std::string binarySizeRefusal(uint64_t size);
std::string valueRefusal(const OEMValue& value);

struct TreeRefusal
{
    std::string path;
    std::string reason;
};

// The first refusal in the group, its values and everything below; the
// group itself is the outermost level. Walks without recursion.
std::optional<TreeRefusal> treeRefusal(const Group& group);

// The value's full path: its group's path and its name.
std::string valuePath(const OEMValue& value);

} // namespace OEM
