#pragma once

#include <string>
#include <vector>

namespace TestSupport
{

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> folderEntries(const std::string& folder);

// The shared folder of real device data (read in place, never copied).
std::string fixturesDir();

// A fresh, empty temporary folder that is removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return FPath; }
    std::string file(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

} // namespace TestSupport
