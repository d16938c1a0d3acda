#pragma once

#include "tests/support/TestPaths.h"

#include <string>
#include <vector>

namespace TestSupport
{

// GLib reads the user's config, data and cache folders from the environment
// once, when they are first asked for, and keeps them for the life of the
// process; GTK writes there whenever a test needs it (the file chooser's
// bookmarks and servers, the recently used files, dconf's files without
// XDG_RUNTIME_DIR). Asked for first while a
// test had pointed XDG_CONFIG_HOME at a folder of its own, they would lie in
// that folder, and GTK would make it again after the test removed it. Made
// before the toolkit starts, this fixes them to folders of the run's own and
// leaves the environment as it was; the folders go with the object, once the
// toolkit is cleaned up. In a death test's child it lies in the folder of the
// run that started it (RunFolders), which removes it.
class ToolkitFolders
{
public:
    ToolkitFolders();
    ToolkitFolders(const ToolkitFolders&) = delete;
    ToolkitFolders& operator=(const ToolkitFolders&) = delete;

    // False when GLib had already taken its folders from elsewhere.
    bool ok() const { return FOk; }

private:
    TempDir FDir;
    bool FOk = false;
};

// The config, data and cache folders GLib (and GTK with it) uses.
std::vector<std::string> toolkitUserFolders();

} // namespace TestSupport
