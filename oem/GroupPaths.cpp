// Lookups by path. Segments are taken one at a time in a loop, so a long path
// costs no stack.

#include "core/Log.h"
#include "oem/Group.h"
#include "oem/OEMError.h"

#include <utility>

namespace OEM
{

// Walks from this group, shortening `path` by one step in each round. From B under the root A,
// "../C/D" climbs to A, enters its child C and ends at D. An empty path gives this group itself.
const Group* Group::resolve(std::string_view path, EMissing missing) const
{
    const Group* current = this;
    while (!path.empty())
    {
        if (path.front() == '/')
        {
            current = &current->root();
            path.remove_prefix(1);
            continue;
        }
        const size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        // The slash goes together with the segment before it, so "A/" leaves an empty path and the
        // loop ends at A. Without a slash the segment was the whole rest.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (segment == "..")
        {
            // Only the silent mode has to test for a root here; in the other two, parent() throws
            // the OEMError itself.
            if (missing == msSilent && current->FParent == nullptr)
                return nullptr;
            current = current->parent();
            continue;
        }
        const int32_t index = current->indexOfGroup(segment);
        if (index < 0)
        {
            // Called on the group where the walk stopped, so that the log line gives the path of
            // the group lacking the child. It does not return, so the null below is for the two
            // modes that do not report.
            if (missing == msReport)
                current->failMissingGroup(segment);
            return nullptr;
        }
        current = current->FGroups[static_cast<size_t>(index)].get();
    }
    return current;
}

void Group::failMissingGroup(std::string_view segment) const
{
    LOG_OBJECT(Log::levError, "OEM::Group::group")
        << Log::Key("LocalName") << segment << Log::sep << "not found in " << Log::Key("Path") << fullPath();
    throw OEMError("Group '" + std::string(segment) + "' not found");
}

Group* Group::group(const std::string& path)
{
    return const_cast<Group*>(std::as_const(*this).group(path));
}

const Group* Group::group(const std::string& path) const
{
    return resolve(path, msReport);
}

bool Group::hasGroup(const std::string& path) const
{
    return resolve(path, msAnswer) != nullptr;
}

const Group* Group::findGroup(std::string_view path) const
{
    return resolve(path, msSilent);
}

// The path splits at its last "/": the group before it (this group when that
// text is empty, as in "/Name"), the value name after it.
const OEMValue* Group::lookUpValue(std::string_view path, EMissing missing, std::string_view& valueName) const
{
    const Group* holder = this;
    const size_t slash = path.rfind('/');
    // Set before the walk, so the caller has a name for its report even when null comes back. It
    // is a view into `path` and must not outlive that text.
    valueName = path;
    if (slash != std::string_view::npos)
    {
        valueName = path.substr(slash + 1);
        const std::string_view groupPath = path.substr(0, slash);
        if (!groupPath.empty())
            holder = resolve(groupPath, missing);
        // Under msReport a missing group has already thrown inside resolve, so null arises only in
        // the other modes.
        if (!holder)
            return nullptr;
    }
    const int32_t index = holder->indexOfValue(valueName);
    return index < 0 ? nullptr : holder->FValues[static_cast<size_t>(index)].get();
}

OEMValue* Group::value(const std::string& path)
{
    std::string_view valueName;
    if (const OEMValue* found = lookUpValue(path, msReport, valueName))
        return const_cast<OEMValue*>(found);
    // Reached when the group was found but has no such value. The path logged is that of the group
    // where the lookup began, not of the one searched last.
    LOG_OBJECT(Log::levError, "OEM::Group::value")
        << Log::Key("PathName") << path << Log::sep << "not found in " << Log::Key("Path") << fullPath();
    throw OEMError("Value '" + path + "' not found");
}

const OEMValue* Group::value(const std::string& path) const
{
    std::string_view valueName;
    if (const OEMValue* found = lookUpValue(path, msReport, valueName))
        return found;
    LOG_OBJECT(Log::levError, "OEM::Group::value")
        << Log::Key("VName") << valueName << Log::sep << "not found in " << Log::Key("Path") << fullPath();
    throw OEMError("Value '" + std::string(valueName) + "' not found");
}

bool Group::hasValue(const std::string& path) const
{
    std::string_view valueName;
    return lookUpValue(path, msAnswer, valueName) != nullptr;
}

const OEMValue* Group::findValue(std::string_view path) const
{
    std::string_view valueName;
    // At a root, "../V" gives null here, where hasValue throws, because the mode is passed on to
    // resolve for the ".." part.
    return lookUpValue(path, msSilent, valueName);
}

} // namespace OEM
