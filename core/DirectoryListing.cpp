#include "core/DirectoryListing.h"

#include "core/DirectoryIterator.h"
#include "core/Paths.h"

#include <algorithm>
#include <deque>

namespace Files
{

void listDirectory(const std::string& root, std::vector<std::string>& names)
{
    std::string normalizedRoot = root;
    normalizeSeparators(normalizedRoot);
    // Relative names start after the root and the separator that follows it.
    const size_t cut = normalizedRoot.size() + (normalizedRoot.ends_with('/') ? 0 : 1);
    std::deque<std::string> pending{normalizedRoot};
    while (!pending.empty())
    {
        const std::string directory = std::move(pending.front());
        pending.pop_front();
        for (DirectoryIterator entry(directory); !entry.name().empty(); entry.next())
        {
            if (entry.name() == "." || entry.name() == "..")
                continue;
            std::string path = entry.path();
            normalizeSeparators(path);
            if (entry.isDirectory())
            {
                if (!entry.isReparsePoint())
                    pending.push_back(std::move(path));
            }
            else
                names.push_back(path.substr(std::min(path.size(), cut)));
        }
    }
}

} // namespace Files
