#include "framework/OEMLookup.h"

#include "core/Log.h"
#include "oem/Group.h"
#include "oem/OEMError.h"

#include <mutex>
#include <set>

namespace WXUtils
{

namespace
{

// True the first time a path is seen.
bool firstMiss(const std::string& fullPath)
{
    static std::mutex guard;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(guard);
    return reported.insert(fullPath).second;
}

void reportMissing(const OEM::Group& group, const std::string& path, const char* what, const char* function)
{
    const std::string groupPath = group.fullPath();
    const std::string fullPath = groupPath.empty() ? path : groupPath + "/" + path;
    if (firstMiss(fullPath))
        LOG_GLOBAL(Log::levError, function) << "OEM " << what << " missing: " << Log::Key("Path") << fullPath;
}

} // namespace

const OEMValue* findOEMValue(const OEM::Group& group, const std::string& path, const char* function)
{
    try
    {
        if (group.hasValue(path))
            return group.value(path);
    }
    catch (const OEM::OEMError&)
    {
        // A path climbing above the root: the value is just as missing.
    }
    reportMissing(group, path, "value", function);
    return nullptr;
}

const OEM::Group* findOEMGroup(const OEM::Group& group, const std::string& path, const char* function)
{
    try
    {
        if (group.hasGroup(path))
            return group.group(path);
    }
    catch (const OEM::OEMError&)
    {
    }
    reportMissing(group, path, "group", function);
    return nullptr;
}

} // namespace WXUtils
