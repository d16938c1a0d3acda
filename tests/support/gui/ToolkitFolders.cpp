#include "tests/support/gui/ToolkitFolders.h"

#include "tests/support/ScopedEnvironment.h"

#include <glib.h>

namespace TestSupport
{

ToolkitFolders::ToolkitFolders()
{
    const std::vector<std::string> wanted = {FDir.file("config"), FDir.file("data"), FDir.file("cache")};
    const ScopedEnvironment config("XDG_CONFIG_HOME", wanted[0]);
    const ScopedEnvironment data("XDG_DATA_HOME", wanted[1]);
    const ScopedEnvironment cache("XDG_CACHE_HOME", wanted[2]);
    FOk = toolkitUserFolders() == wanted;
    // Without XDG_RUNTIME_DIR, dconf's files go to the cache folder, as it
    // stands when first asked for.
    g_get_user_runtime_dir();
}

std::vector<std::string> toolkitUserFolders()
{
    return {g_get_user_config_dir(), g_get_user_data_dir(), g_get_user_cache_dir()};
}

} // namespace TestSupport
