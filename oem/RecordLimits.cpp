/*
 * Decides whether names, values and whole trees fit the fields of their records and would survive
 * being read back. The checks return a reason as text, and the first one found is passed up: the
 * checks for texts and counts serve valueRefusal, which treeRefusal runs on the values of the
 * groups it visits. The rules mirror RecordReader, which cuts a text at a zero byte, splits a name
 * at its first "|" and stops at the same depth.
 */
#include "oem/RecordLimits.h"

#include "oem/Group.h"
#include "oem/OEMLimits.h"
#include "oem/OEMValue.h"

#include <vector>

namespace OEM
{

namespace
{

std::string tooLong(const char* what, uint64_t size)
{
    return std::string(what) + " of " + std::to_string(size) + " bytes, more than " + std::to_string(maxTextBytes);
}

std::string textRefusal(const char* what, const std::string& text)
{
    if (text.size() > maxTextBytes)
        return tooLong(what, text.size());
    // The reader keeps only what stands before the first zero byte, so "ab", a zero byte and "cd"
    // would come back as "ab".
    if (text.find('\0') != std::string::npos)
        return std::string(what) + " holding a zero byte";
    return std::string();
}

std::string countRefusal(const char* what, uint64_t count)
{
    if (count <= maxRecordCount)
        return std::string();
    return std::to_string(count) + " " + what + ", more than " + std::to_string(maxRecordCount);
}

} // namespace

std::string nameRefusal(const std::string& name, const std::string& type)
{
    // The reader splits at the first bar: the name "a|b" with the type "c" would come back as "a"
    // and "b|c". A bar inside the type survives, so it is not refused.
    if (name.find('|') != std::string::npos)
        return "a name holding \"|\"";
    if (name.find('\0') != std::string::npos)
        return "a name holding a zero byte";
    if (type.find('\0') != std::string::npos)
        return "a type holding a zero byte";
    // Name, bar and type share one length field, and the bar counts only when there is a type: 10
    // and 5 bytes make 16, 10 and 0 make 10.
    const uint64_t textSize = name.size() + (type.empty() ? 0 : 1 + type.size());
    if (textSize > maxTextBytes)
        return tooLong("a name with its type", textSize);
    return std::string();
}

std::string binarySizeRefusal(uint64_t size)
{
    // The length field has 32 bits, so 4294967295 bytes still fit and one more does not.
    if (size <= maxBinaryBytes)
        return std::string();
    return "a Binary of " + std::to_string(size) + " bytes, 4 GiB or more";
}

std::string valueRefusal(const OEMValue& value)
{
    std::string reason = nameRefusal(value.name(), value.type());
    if (!reason.empty())
        return reason;
    switch (value.valueType())
    {
    case OEMValueType::String:
        return textRefusal("a String", value.getString());
    case OEMValueType::StringList:
    {
        // Not negative here, because getItemCount gives -1 only for other types, so the cast below
        // keeps the number.
        const int32_t count = value.getItemCount();
        reason = countRefusal("items", static_cast<uint64_t>(count));
        for (int32_t i = 0; reason.empty() && i < count; ++i)
            reason = textRefusal("an item", value.getItem(i));
        return reason;
    }
    case OEMValueType::Binary:
        return binarySizeRefusal(value.getBinarySize());
    // The remaining types have a fixed size in the record, so only their name or type text can be
    // refused.
    default:
        return std::string();
    }
}

std::string valuePath(const OEMValue& value)
{
    return value.parent() ? value.parent()->fullPath() + "/" + value.name() : value.name();
}

std::optional<TreeRefusal> treeRefusal(const Group& group)
{
    struct Pending
    {
        const Group* group;
        int32_t depth;
    };
    // The group passed in counts as level 1, whatever its place in a larger tree. Level 1000
    // passes and level 1001 is refused.
    std::vector<Pending> work{{&group, 1}};
    while (!work.empty())
    {
        const Pending next = work.back();
        work.pop_back();
        const Group& g = *next.group;
        std::string reason;
        if (next.depth > maxGroupDepth)
            reason = "groups nested deeper than " + std::to_string(maxGroupDepth) + " levels";
        // Each further check runs only while no reason is set, so the first one is reported.
        if (reason.empty())
            reason = nameRefusal(g.name(), g.type());
        if (reason.empty())
            reason = countRefusal("values", static_cast<uint64_t>(g.valueCount()));
        if (reason.empty())
            reason = countRefusal("child groups", static_cast<uint64_t>(g.groupCount()));
        if (!reason.empty())
            return TreeRefusal{g.fullPath(), std::move(reason)};
        for (int32_t i = 0; i < g.valueCount(); ++i)
        {
            reason = valueRefusal(*g.value(i));
            if (!reason.empty())
                return TreeRefusal{valuePath(*g.value(i)), std::move(reason)};
        }
        // Pushed from last to first, so that the first child is taken next and its whole subtree
        // is checked before its sibling. The refusal reported is thus the first one in the order
        // of the records.
        for (int32_t i = g.groupCount(); i-- > 0;)
            work.push_back({g.group(i), next.depth + 1});
    }
    return std::nullopt;
}

} // namespace OEM
