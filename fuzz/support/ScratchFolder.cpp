/*
 * Makes scratch folders and keeps their paths in one static list, which an exit handler walks to
 * remove them.
 */
#include "fuzz/support/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

namespace FuzzSupport
{

namespace
{

std::vector<std::string>& madeFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

void removeMadeFolders()
{
    for (const std::string& folder : madeFolders())
    {
        // With an error_code, a failed removal does not throw during exit and the remaining
        // folders still get their turn.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

} // namespace

std::string makeScratchFolder(const std::string& name)
{
    for (const char* base : {"/dev/shm", "/tmp"})
    {
        struct stat status;
        if (::stat(base, &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        std::string pattern = std::string(base) + "/kiv-fuzz-" + name + ".XXXXXX";
        if (::mkdtemp(pattern.data()))
        {
            // Registers the handler once, for the first folder. Calling madeFolders before atexit
            // also builds the list first, so it is destroyed only after the handler has run.
            if (madeFolders().empty())
                std::atexit(removeMadeFolders);
            madeFolders().push_back(pattern);
            return pattern;
        }
    }
    std::fprintf(stderr, "cannot make a scratch folder for %s\n", name.c_str());
    std::abort();
}

} // namespace FuzzSupport
