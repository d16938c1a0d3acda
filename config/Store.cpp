/*
 * Loads a stored tree, merges a session's changes into it, and makes the store object for a kind.
 */
#include "config/Store.h"

#include "config/StoreWindowsRegistry.h"
#include "config/StoreXMLFile.h"
#include "config/TreeChanges.h"

#include <memory>

namespace Configuration
{

ConfigNode* Store::loadOrCreate()
{
    if (ConfigNode* tree = load())
        return tree;
    return create() ? load() : nullptr;
}

bool Store::saveChangesOver(ConfigNode& session, const ConfigNode& baseline)
{
    // The tree is read afresh so that the changes go onto what is stored now.
    std::unique_ptr<ConfigNode> stored(loadOrCreate());
    if (!stored)
        return false;
    putChangesOver(session, baseline, *stored);
    // A failed save returns before the session is touched.
    if (!save(stored.get()))
        return false;
    // What another writer removed goes from the session too.
    const std::unique_ptr<ConfigNode> before = copyTree(session);
    // The copy serves as a fixed baseline while the session itself changes.
    putChangesOver(*stored, *before, session);
    return true;
}

// The caller owns the new store; an unknown kind gives null.
Store* createStore(int32_t kind, const std::string& path)
{
    switch (kind)
    {
    case storeWindowsRegistry:
        return new StoreWindowsRegistry(path);
    case storeXMLFile:
        return new StoreXMLFile(path);
    default:
        return nullptr;
    }
}

} // namespace Configuration
