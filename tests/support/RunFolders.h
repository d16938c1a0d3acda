#pragma once

#include <string>

namespace TestSupport
{

// The folders of one run of a test program: the settings hives
// (KIVAPX_REGISTRY_DIR), so that no test writes the real ~/.config or
// /var/lib, and the temporary folder of its death tests' children. A death
// test's child runs the test again up to the statement that ends it, and
// ends without unwinding: what it makes goes into the folders of the run
// that started it, which that run removes with its own at the end.
class RunFolders
{
public:
    // Whether the program runs as a death test's child: asked before gtest
    // takes its own flags out of the arguments.
    static bool isDeathTestChild(int argc, char** argv);

    explicit RunFolders(bool deathTestChild);
    ~RunFolders();
    RunFolders(const RunFolders&) = delete;
    RunFolders& operator=(const RunFolders&) = delete;

    bool ok() const { return FOk; }

private:
    bool FOk = false;
    std::string FRegistry;
    std::string FChildTemp;
};

} // namespace TestSupport
