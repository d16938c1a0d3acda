#include "tests/support/TestPaths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace TestSupport
{

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string fixturesDir()
{
    if (const char* dir = std::getenv("KIV_FIXTURES_DIR"); dir && *dir)
        return dir;
    return "../shared/fixtures";
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kivtest.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    FPath = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

} // namespace TestSupport
