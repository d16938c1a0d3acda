#pragma once

#include <string>
#include <sys/types.h>

namespace TestSupport
{

// A temporary folder that another user can reach, for a test that runs a
// child as that user: made under /tmp, whose ancestors are open to every
// user, and never under $TMPDIR, which a test run puts inside the build tree
// (a clone may lie in a folder that only its owner can enter: a home folder,
// a folder of mktemp -d). When the test runs as root the folder belongs to
// `user`, who may then write there; removed, with what it holds, with the
// object.
class UserTempDir
{
public:
    explicit UserTempDir(uid_t user);
    ~UserTempDir();
    UserTempDir(const UserTempDir&) = delete;
    UserTempDir& operator=(const UserTempDir&) = delete;

    const std::string& path() const { return FPath; }
    std::string file(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

} // namespace TestSupport
