#include "tests/support/RunFolders.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace TestSupport
{

namespace
{

constexpr const char* childTempVariable = "KIV_TEST_CHILD_TMPDIR";

std::string madeFolder(const char* prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace

bool RunFolders::isDeathTestChild(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0)
            return true;
    return false;
}

RunFolders::RunFolders(bool deathTestChild)
{
    const char* registry = std::getenv("KIVAPX_REGISTRY_DIR");
    const char* childTemp = std::getenv(childTempVariable);
    if (deathTestChild && registry && *registry && childTemp && *childTemp)
    {
        FOk = ::setenv("TMPDIR", childTemp, 1) == 0;
        return;
    }
    FRegistry = madeFolder("kivregistry");
    FChildTemp = madeFolder("kivtest");
    FOk = !FRegistry.empty() && !FChildTemp.empty() && ::setenv("KIVAPX_REGISTRY_DIR", FRegistry.c_str(), 1) == 0 &&
          ::setenv(childTempVariable, FChildTemp.c_str(), 1) == 0;
}

RunFolders::~RunFolders()
{
    std::error_code ignored;
    for (const std::string& folder : {FRegistry, FChildTemp})
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
}

} // namespace TestSupport
