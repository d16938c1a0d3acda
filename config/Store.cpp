#include "config/Store.h"

#include "config/StoreWindowsRegistry.h"
#include "config/StoreXMLFile.h"

namespace Configuration
{

ConfigNode* Store::loadOrCreate()
{
    if (ConfigNode* tree = load())
        return tree;
    return create() ? load() : nullptr;
}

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
