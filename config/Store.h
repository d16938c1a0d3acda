#pragma once

#include "config/ConfigNode.h"

#include <cstdint>
#include <string>

class ObjectDescriber;

namespace Configuration
{

// One persistent place of a whole settings tree. A store is made for one
// task (a load or a save) and deleted afterwards; it keeps nothing open.
class Store
{
public:
    virtual ~Store() = default;
    // Makes the persistent place; false when it exists already or cannot be made.
    virtual bool create() = 0;
    // A new tree owned by the caller, or null.
    virtual ConfigNode* load() = 0;
    // Writes the whole tree; false for a null tree, leaving the place as it was.
    virtual bool save(const ConfigNode* tree) = 0;
    // The place's tree, the place made first when it is not there yet: a new
    // tree owned by the caller, or null when it can be neither read nor made.
    virtual ConfigNode* loadOrCreate();
    virtual void describe(ObjectDescriber& describer) const = 0;
    // Reads the place, puts over it what `session` changed since `baseline`
    // (what the session started from: values set, changed and removed) and
    // writes the result, so that settings another process saved meanwhile
    // stay; `session` then holds that result. False when it could not,
    // leaving `session` as it was.
    virtual bool saveChangesOver(ConfigNode& session, const ConfigNode& baseline);
    // Why the last load or save failed, when the place tells: for the user.
    virtual std::string failure() const { return std::string(); }
    // Whether the last load or save failed only because another process
    // kept the place locked for the whole wait: it may work later.
    virtual bool lockedOut() const { return false; }
};

inline constexpr int32_t storeWindowsRegistry = 0;
inline constexpr int32_t storeXMLFile = 1;

// 0: a registry store for the key path; 1: an XML file store for the file
// name; any other kind: null. The caller owns the store.
Store* createStore(int32_t kind, const std::string& path);

} // namespace Configuration
