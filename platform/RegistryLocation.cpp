#include "platform/Registry.h"

#include "core/InvokingUser.h"
#include "core/Paths.h"

#include <cstdlib>

namespace Platform
{

namespace
{

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string userConfigFolder()
{
    const std::string xdg = environment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/')
        return xdg;
    // Without a home the folder hangs off the root, as it always did.
    const std::string home = registryUserHome();
    return Files::joinPath(home.empty() ? "/" : home, ".config");
}

} // namespace

std::string registryUserHome()
{
    return Utils::userHome();
}

const char* registryRootName(ERegistryRoot root)
{
    return root == rtCurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Folders from the environment may end in "/": the path printed in the
// hive's refusals has one between its parts.
std::string registryHivePath(ERegistryRoot root)
{
    const std::string file = std::string(registryRootName(root)) + ".xml";
    const std::string moved = environment("KIVAPX_REGISTRY_DIR");
    if (!moved.empty())
        return Files::joinPath(moved, file);
    if (root == rtCurrentUser)
        return Files::joinPath(Files::joinPath(userConfigFolder(), "kivapx/registry"), file);
    return "/var/lib/kivapx/registry/" + file;
}

} // namespace Platform
