#pragma once

#include "config/Store.h"
#include "platform/Registry.h"

#include <set>
#include <string>

namespace Configuration
{

// The settings tree as a registry key: nodes are sub keys, values are
// REG_DWORD (Integer), REG_SZ (String) or a 4-byte REG_BINARY (Float).
class StoreWindowsRegistry : public Store
{
public:
    // "HKCU\Software\Maker\Product" (or HKEY_CURRENT_USER, HKLM,
    // HKEY_LOCAL_MACHINE; "/" works as "\"). Another root leaves the store
    // unusable: create, load and save then fail.
    explicit StoreWindowsRegistry(const std::string& path);

    // False when the key exists already.
    bool create() override;
    // Fails as a whole on any value of another type or any failed step.
    ConfigNode* load() override;
    // Needs a sub key of at least three levels.
    bool save(const ConfigNode* tree) override;
    // Reads the hive once for the look, the making and the reading, and
    // keeps other processes out in between.
    ConfigNode* loadOrCreate() override;
    void describe(ObjectDescriber& describer) const override;

    bool usable() const { return FRootKey != nullptr; }
    const std::string& rootKeyName() const { return FRootKeyName; }
    const std::string& subKey() const { return FSubKey; }

private:
    Platform::RegistryKey FRootKey = nullptr;
    std::string FRootKeyName;
    std::string FSubKey;
};

} // namespace Configuration
