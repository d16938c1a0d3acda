#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace TestSupport
{

// Sets an environment variable (or unsets it, for no value) for one scope
// and restores the earlier state afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : FName(name)
    {
        if (const char* old = std::getenv(name))
            FSaved = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A null value unsets the variable.
    ScopedEnvironment(const char* name, const char* value)
        : ScopedEnvironment(name, value ? std::optional<std::string>(value) : std::nullopt)
    {
    }
    ~ScopedEnvironment()
    {
        if (FSaved)
            ::setenv(FName.c_str(), FSaved->c_str(), 1);
        else
            ::unsetenv(FName.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string FName;
    std::optional<std::string> FSaved;
};

} // namespace TestSupport
