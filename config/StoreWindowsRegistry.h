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
    // The read, the merge and the write in one hold of the hive, so that no
    // other process saves in between.
    bool saveChangesOver(ConfigNode& session, const ConfigNode& baseline) override;
    void describe(ObjectDescriber& describer) const override;
    std::string failure() const override { return FFailure; }
    bool lockedOut() const override { return FLockedOut; }

    bool usable() const { return FRootKey != nullptr; }
    const std::string& rootKeyName() const { return FRootKeyName; }
    const std::string& subKey() const { return FSubKey; }

private:
    // Opens the root for the length of a compound step; false, with the
    // failure noted, when its hive cannot be had.
    bool holdRoot(Platform::RegistryKey& root);
    // Notes why a registry call failed.
    void noteFailure(Platform::ERegistryResult result);

    Platform::RegistryKey FRootKey = nullptr;
    std::string FFailure;
    bool FLockedOut = false;
    std::string FRootKeyName;
    std::string FSubKey;
};

} // namespace Configuration
