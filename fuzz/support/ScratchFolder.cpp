#include "fuzz/support/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>

namespace FuzzSupport
{

std::string makeScratchFolder(const std::string& name)
{
    for (const char* base : {"/dev/shm", "/tmp"})
    {
        struct stat status;
        if (::stat(base, &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        std::string pattern = std::string(base) + "/kiv-fuzz-" + name + ".XXXXXX";
        if (::mkdtemp(pattern.data()))
            return pattern;
    }
    std::fprintf(stderr, "cannot make a scratch folder for %s\n", name.c_str());
    std::abort();
}

} // namespace FuzzSupport
