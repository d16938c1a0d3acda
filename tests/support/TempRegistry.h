#pragma once

#include "platform/Registry.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"

#include <string>

namespace TestSupport
{

// Both settings hives in a fresh temporary folder for the life of the object.
class TempRegistry
{
public:
    TempRegistry() : FVariable("KIVAPX_REGISTRY_DIR", FDir.path()) {}

    const std::string& folder() const { return FDir.path(); }
    std::string hive(Platform::ERegistryRoot root = Platform::rtCurrentUser) const
    {
        return FDir.file(std::string(Platform::registryRootName(root)) + ".xml");
    }

private:
    TempDir FDir;
    ScopedEnvironment FVariable;
};

} // namespace TestSupport
