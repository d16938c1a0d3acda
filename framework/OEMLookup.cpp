/*
 * Lookups in the OEM tree return null for what is missing, and the find variants also log it, once
 * per full path. Variants without a group start at the root of the running controller's data,
 * fetched anew on each call, so they follow a change of controller or data. The optional variants
 * skip the log.
 */
#include "framework/OEMLookup.h"

#include "core/Log.h"
#include "framework/Controller.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"

#include <mutex>
#include <set>

namespace WXUtils
{

namespace
{

// True the first time a path is seen.
bool firstMiss(const std::string& fullPath)
{
    // The set lives as long as the process and is shared by all lookups, so the lock is needed
    // when threads miss at the same time. A path stays in it even if the data is loaded anew.
    static std::mutex guard;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(guard);
    return reported.insert(fullPath).second;
}

template <class Found>
const Found* reportedIfMissing(const Found* found, const OEM::Group& group, const std::string& path, const char* what,
                               const char* function)
{
    if (found)
        return found;
    const std::string groupPath = group.fullPath();
    // Path Button below group UI/Styles is logged as UI/Styles/Button; an empty group path adds no
    // leading slash. Values and groups share the set, so a missing value and a missing group of
    // the same path give one line.
    const std::string fullPath = groupPath.empty() ? path : groupPath + "/" + path;
    if (firstMiss(fullPath))
        LOG_GLOBAL(Log::levError, function) << "OEM " << what << " missing: " << Log::Key("Path") << fullPath;
    return nullptr;
}

const OEM::Group* controllerRoot()
{
    const Application::Controller* controller = Application::Controller::instance;
    const OEMRoot* oem = controller ? controller->oem() : nullptr;
    return oem ? oem->root() : nullptr;
}

} // namespace

const OEMValue* findOEMValue(const OEM::Group& group, const std::string& path, const char* function)
{
    return reportedIfMissing(group.findValue(path), group, path, "value", function);
}

const OEM::Group* findOEMGroup(const OEM::Group& group, const std::string& path, const char* function)
{
    return reportedIfMissing(group.findGroup(path), group, path, "group", function);
}

const OEMValue* findOEMValue(const std::string& path, const char* function)
{
    const OEM::Group* root = controllerRoot();
    return root ? findOEMValue(*root, path, function) : nullptr;
}

const OEM::Group* findOEMGroup(const std::string& path, const char* function)
{
    const OEM::Group* root = controllerRoot();
    return root ? findOEMGroup(*root, path, function) : nullptr;
}

const OEMValue* optionalOEMValue(std::string_view path)
{
    const OEM::Group* root = controllerRoot();
    return root ? root->findValue(path) : nullptr;
}

const OEM::Group* optionalOEMGroup(std::string_view path)
{
    const OEM::Group* root = controllerRoot();
    return root ? root->findGroup(path) : nullptr;
}

} // namespace WXUtils
