#include "tests/support/UserTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{

UserTempDir::UserTempDir(uid_t user)
{
    std::string pattern = "/tmp/kivtest-user.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder under /tmp");
    FPath = pattern;
    // mkdtemp's folder is its maker's alone: the user gets it instead.
    if (::geteuid() == 0 && user != 0 && ::chown(FPath.c_str(), user, static_cast<gid_t>(-1)) != 0)
        throw std::runtime_error("cannot give " + FPath + " to uid " + std::to_string(user));
}

UserTempDir::~UserTempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

} // namespace TestSupport
