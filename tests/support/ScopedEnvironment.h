#pragma once

#include <cstdlib>
#include <string>

namespace TestSupport
{

// Sets (or, with null, removes) one environment variable for the life of the
// object and puts the previous state back afterwards.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char* name, const char* value) : FName(name)
    {
        if (const char* old = std::getenv(name))
        {
            FOld = old;
            FHadOld = true;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironmentVariable()
    {
        if (FHadOld)
            setenv(FName.c_str(), FOld.c_str(), 1);
        else
            unsetenv(FName.c_str());
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string FName;
    std::string FOld;
    bool FHadOld = false;
};

} // namespace TestSupport
